#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/: small valid inputs of every kind and the
edge cases the readers must refuse or survive. Run it again after changing a seed here; the
files are kept in the repository so that fuzzing needs nothing but the build."""
import pathlib
import re
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
MAGIC = bytes.fromhex("B3EC099A229248FA83D006840BC99102")
COMPONENT = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734"
GROUP = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867"
PROPERTY = "33A0B25B-1660-4F29-9AF3-40B70CE291B2"
KEY = GROUP + ":" + PROPERTY
OTHER_KEY = "6883533A-B81A-40AD-8F1A-722A99A3AB41:0408005B-049A-4D23-B206-FDF6B6CD598E"


def frame(text, length=None):
    body = text.encode() if isinstance(text, str) else text
    return MAGIC + struct.pack("<I", len(body) if length is None else length) + body


def entry(key=KEY, value="False", status="Successful", kind="Bool", component=COMPONENT):
    return ('{"Component": "%s","GUID": "%s","GroupString": "Error","Kind": "%s",'
            '"NameString": "Printhead Open Error","Status": "%s","Value": "%s"}'
            % (component, key, kind, status, value))


def responses(*entries):
    return '{"PropertyGetResponses": [%s]}' % ",".join(entries)


def all_response(status="Successful", *entries):
    return ('{"GetAllPropertiesResponse": [{"Component": "%s","Properties": [%s],"Status": "%s"}]}'
            % (COMPONENT, ",".join(entries), status))


SUBSCRIBE = '{"PropertySubscribeRequests": [{"Component": "%s","GUID": "%s"}]}' % (COMPONENT, KEY)
SUBSCRIBE_ALL = '{"SubscribeAllCurrentAndNewProperties": [{"Component": "%s"}]}' % COMPONENT
SET = ('{"PropertySetRequests": [{"Component": "%s","GUID": "%s","Value": "a\\"b"}]}'
       % (COMPONENT, KEY))

JSON = {
    "object": '{"a": 1,"b": [true,null]}',
    "member_order": '{"b": 1,"a": 2}',
    "duplicate_members": '{"a": 1,"a": 2}',
    "leading_comma_array": "[,1]",
    "trailing_comma_array": "[1,]",
    "leading_comma_object": '{,"a": 1}',
    "apostrophes": "'it\\'s'",
    "apostrophe_quote": "['a\"b', 'c\\\\d']",
    "escapes": '"\\u00e9\\u0041\\/\\b\\f\\n\\r\\t\\"\\\\"',
    "bad_escape": '"\\0"',
    "surrogates": '"\\ud83d\\ude00 \\uDFFF"',
    "nul_escape": '["a\\u0000b"]',
    "scalar": "42",
    "reals": "[5.0,1.5,-0.0,1e999,-1e999,.,-,e5,1.5e-300,123456789012345.678]",
    "integers": "[99999999999999999999,-99999999999999999999,9223372036854775807,-0,+7]",
    "words": "[truex,nulll,false]",
    "control_bytes": '{"\x01\t": "line\nfeed\r"}',
    "empty_containers": '{"": {},"x": []}',
    "deep_arrays": "[" * 4000 + "]" * 4000,
    "deep_objects": '{"a": ' * 2000 + "null" + "}" * 2000,
    "strict_deepest": "[" * 512 + "]" * 512,
    "trailing_word": '{"a": 1} x',
    "escaped_duplicate": '{"a": 1,"\\u0061": 2}',
    "too_deep": "[" * 20000,
    "subscribe": SUBSCRIBE,
    "subscribe_all": SUBSCRIBE_ALL,
    "set": SET,
    "answer": responses(entry()),
    "all_answer": all_response("Successful", entry(kind="UInt32", value="12")),
    # The alarm journal's parameters column as a hand or a damaged page may leave it.
    "stored_list_cut_short": "[1,",
    "stored_lists_two": '["7"] ["8"]',
    "stored_list_injection": '[""], "x": ["',
    "stored_list_not_utf8": b"[\"\xff\\u0001\", 'raw']",
}

IMPORT = {
    # first byte: how many piece sizes follow (modulo 8)
    "one_frame": b"\x00" + frame(SUBSCRIBE),
    "pieces": b"\x03\x01\x02\x05" + frame(SUBSCRIBE) + frame(SET),
    "byte_by_byte": b"\x01\x01" + frame(responses(entry())),
    "array_text": b"\x00" + frame("[1,2]") + frame('{"a": 1}'),
    "scalar_text": b"\x00" + frame("42"),
    "empty_frame": b"\x00" + frame(""),
    "bad_magic": b"\x00" + b"\x00" * 16 + struct.pack("<I", 2) + b"{}",
    "not_json": b"\x00" + frame("{\"a\": ") + frame("{}"),
    "stops_early": b"\x02\x07\x00" + frame(SUBSCRIBE),
    "short_text": b"\x00" + frame("{}", 10),
    "short_header": b"\x00" + MAGIC + b"\x02\x00",
    # announces the largest length accepted, the first one refused and the largest there is
    "max_length": b"\x00" + frame("{}", 4194304),
    "over_max_length": b"\x00" + frame("{}", 4194305),
    "huge_length": b"\x00" + frame("{}", 0xFFFFFFFF),
    "nul_in_text": b"\x00" + frame(b'{"a": 1}\x00garbage'),
    "many_frames": b"\x00" + b"".join(frame('{"n": %d}' % n) for n in range(20)),
}

# first byte: bit 0 raw, bits 1-2 request (0 Bool, 1 UInt32, 2 UInt64, 3 subscribe-all)
BOOL, UINT32, UINT64, ALL = 0, 2, 4, 6
NUL = "\x00"
AGENT = {
    "bool_answer": bytes([BOOL]) + (responses(entry(value="True")) + NUL +
                                    responses(entry(value="False"))).encode(),
    "bool_answer_then_updates": bytes([BOOL]) + NUL.join(
        [responses(entry()), responses(entry(value="True")), responses(entry(value="falsE"))]
    ).encode(),
    "uint32_answer": bytes([UINT32]) + (responses(entry(kind="UInt32", value="12")) + NUL +
                                        responses(entry(kind="UInt32", value="abc"))).encode(),
    "uint32_bad_value": bytes([UINT32]) + responses(entry(kind="UInt32", value="99999999999")).encode(),
    "uint64_answer": bytes([UINT64]) + responses(entry(kind="UInt64", value="18446744073709551615")).encode(),
    "uint64_negative": bytes([UINT64]) + responses(entry(kind="UInt64", value="-1")).encode(),
    "not_found": bytes([BOOL]) + responses(entry(status="Property Not Found", value="")).encode(),
    "invalid_value": bytes([UINT32]) + responses(entry(status="Invalid Value")).encode(),
    "other_component": bytes([BOOL]) + responses(entry(component="X"), entry(key="nocolon")).encode(),
    "wrong_types": bytes([BOOL]) + ('{"PropertyGetResponses": [{"Component": 1,"GUID": "%s",'
                                    '"Status": "Successful","Value": "True"}, 7, [], {}]}' % KEY).encode(),
    "two_answers_one_message": bytes([BOOL]) + responses(entry(value="True"), entry(value="False")).encode(),
    "subscribe_all": bytes([ALL]) + (all_response(
        "Successful", entry(), entry(key=OTHER_KEY, kind="UInt32", value="12"),
        entry(key="A:B", kind="String", value="text"), entry(key="A:C", kind="UInt64", value="x"),
        entry(key="A:D", kind="Float", value="1")) + NUL +
        responses(entry(key="A:E", kind="String", value="new")) + NUL +
        responses(entry(key=OTHER_KEY, kind="UInt32", value="13"))).encode(),
    "subscribe_all_not_found": bytes([ALL]) + all_response("Property Not Found").encode(),
    "subscribe_all_no_properties": bytes([ALL]) + ('{"GetAllPropertiesResponse": [{"Component": "%s",'
                                                   '"Status": "Successful"}]}' % COMPONENT).encode(),
    "empty_and_bad_frames": bytes([BOOL]) + (NUL + "[1]" + NUL + "42" + NUL + "{" + NUL +
                                             responses(entry())).encode(),
    "raw_frames": bytes([BOOL | 1]) + frame(responses(entry(value="True"))) + frame("{}"),
    "raw_huge_length": bytes([UINT32 | 1]) + frame(b"", 4194305) + b"x" * 64,
    "raw_max_length": bytes([UINT32 | 1]) + frame(b"{}", 4194304),
    "raw_cut_header": bytes([ALL | 1]) + MAGIC + b"\x05",
    "raw_garbage": bytes([BOOL | 1]) + bytes(range(256)),
}

COMMANDS = {
    "all_commands": "# a comment\n\nset \"Printhead Open Error\" True\nshow Printhead Open Error\n"
                    "list\nsleep 10\ndrop-clients\nset Cutter Usage Counter = 42\nquit\n",
    "names": "set Error/Cutter Error true\nset Printer/Error/Cutter Error FALSE\n"
             "set %s True\nset %s True\nset 33A0B25B-1660-4F29-9AF3-40B70CE291B2 True\n"
             % (KEY, OTHER_KEY),
    "quoted": "set \"Error/Cutter Error\" \"True\"\nset \"Substrate Label Ribbon\" 4294967295\n",
    "uint64": "set \"Printhead Usage Counter\" 18446744073709551615\n",
    "bad_value": "set \"Printhead Usage Counter Divisor\" 4294967296\n",
    "bad_name": "set \"No Such Property\" True\n",
    "ambiguous": "set Error True\n",
    "bad_command": "jump 3\n",
    "bad_sleep": "sleep -1\nsleep 99999999999999\n",
    "unterminated_quote": "set \"Cutter Error True\n",
    "crlf": "set \"Cutter Error\" True\r\nquit\r\n",
    "newline_in_name": "set \"P\\nnthead Usage Counter Divisor\" 429z4967296\n",
    "string_value": "set \"Controller/Error/Printhead Open Error\" True\nshow \"Cutter Error\"\n",
}

REMEMBERED = {
    "values": "%s=True\n%s=42\n" % (KEY, OTHER_KEY),
    "escapes": "%s=a\\\\b\\nc\\rd\n" % KEY,
    "crlf": "%s=x\r\n# comment\r\n\r\n" % KEY,
    "later_line_wins": "%s=1\n%s=2\n" % (KEY, KEY),
    "malformed": "no equals\nnocolon=1\n:x=1\nx:=1\na b:c=1\n%s=bad\\escape\n%s=dangling\\\n"
                 % (KEY, KEY),
    "empty_value": "%s=\n" % KEY,
    "equals_in_value": "%s=a=b:c\n" % KEY,
    "binary": b"\x00a:b=\x00\xff\n\xfe:\x01=\x80",
}

# The GUIDs of the 24 errors, in the table's order: the answer target's first byte picks one.
ERROR_GUIDS = re.findall(r'^    \{"[^"]*", "([0-9A-F-]{36})"', (ROOT / "errors" / "error_reference.cpp")
                         .read_text(), re.MULTILINE)
REMINDER, FAULT, FROM_INPUT = 0, 3, 255  # a reminder, a fault, the GUID in the input
ANSWERS = {
    "reminder_ok": bytes([REMINDER]) + b"OK",
    "reminder_confirm": bytes([REMINDER]) + b"Confirm",
    "fault_reactivate": bytes([FAULT]) + b"Reactivate",
    "fault_cancel": bytes([FAULT]) + b"Cancel",
    "lower_case": bytes([FAULT]) + b"ok",
    "newline": bytes([REMINDER]) + b"OK\n",
    "empty": bytes([FAULT]),
    "longest": bytes([FAULT]) + b"O" * 64,
    "too_long": bytes([REMINDER]) + b"OK" * 40,
    "not_utf8": bytes([REMINDER]) + b"O\xffK",
    "control_bytes": bytes([FAULT]) + b"\x1b[2J\x00",
    "no_error": bytes([len(ERROR_GUIDS) + 3]) + b"OK",
    "guid_from_input": bytes([FROM_INPUT]) + ERROR_GUIDS[5].encode() + b"\nYes",
    "bad_guid_from_input": bytes([FROM_INPUT]) + b"\xc3(\"\nOK",
    "json": bytes([FAULT]) + b'{"answer": "OK", "by": "night shift", "comment": "jam", "id": "a-1"}',
    "json_word_only": bytes([REMINDER]) + b'{"answer": "Confirm"}',
    "json_unknown_member": bytes([FAULT]) + b'{"answer": "OK", "who": "me"}',
    "json_not_string": bytes([FAULT]) + b'{"answer": 1, "by": null}',
    "json_truncated": bytes([FAULT]) + b'{"answer": "OK", "by": "ni',
    "json_escapes": bytes([REMINDER]) + b'{"answer": "O\\u004B", "by": "\\u00e9\\ud83d\\ude00"}',
    # Read one way by the host and another by a gateway: refused.
    "json_duplicate_answer": bytes([FAULT]) + b'{"answer": "Cancel", "answer": "OK"}',
    "json_duplicate_by": bytes([FAULT]) + b'{"answer": "OK", "by": "alice", "by": "mallory"}',
    "json_escaped_duplicate": bytes([REMINDER]) + b'{"answer": "OK", "\\u0061nswer": "Cancel"}',
    "json_trailing_word": bytes([FAULT]) + b'{"answer": "OK"} x',
    "json_second_object": bytes([REMINDER]) + b'{"answer": "OK"}{"answer": "Cancel"}',
    "json_nul_escape": bytes([REMINDER]) + b'{"answer": "OK\\u0000Cancel"}',
    "json_apostrophes": bytes([FAULT]) + b"{'answer': 'OK'}",
}
ANSWERS.update({"every_error_%02d" % i: bytes([i]) + b"OK" for i in range(len(ERROR_GUIDS))})

TOPICS = {
    "answer": "printers\nline-3\nprinters/line-3/errors/%s/answer" % ERROR_GUIDS[0],
    "levels": "plant/hall 2/printers\nline-3\nplant/hall 2/printers/line-3/errors/X/answer",
    "status": "printers\nline-3\nprinters/line-3/status",
    "record": "printers\nline-3\nprinters/line-3/errors/%s" % ERROR_GUIDS[1],
    "other_printer": "printers\nline-3\nprinters/line-4/errors/%s/answer" % ERROR_GUIDS[1],
    "empty_level": "printers\nline-3\nprinters/line-3/errors//answer",
    "deeper": "printers\nline-3\nprinters/line-3/errors/a/b/answer",
    "guid_only": "printers\nline-3\n" + ERROR_GUIDS[2],
    "wildcards": "printers/+\nline-#\nprinters/+/line-#/errors/x/answer",
    "broker_topic": "$SYS/broker\nid\n$SYS/broker/id/errors/x/answer",
    "slashes": "/printers//\nline/3\n",
    "nul": "printers\x00\nline-3\n",
    "longest_prefix": "p" * 200 + "\nid\n",
    "too_long_prefix": "p" * 201 + "\nid\n",
    "not_utf8": b"printers\nline-\xff\n",
    "unicode": "druckerei/h\u00e4lle\nlinie-\u00e9\ndruckerei/h\u00e4lle/linie-\u00e9/errors/\u00e9/answer",
}

HISTORY_REQUESTS = {
    "empty": "",
    "limit": '{"limit": 50}',
    "empty_object": "{}",
    "largest_limit": '{"limit": 100}',
    "over_limit": '{"limit": 101}',
    "zero": '{"limit": 0}',
    "real": '{"limit": 5.0}',
    "huge": '{"limit": 99999999999999999999}',
    "string": '{"limit": "5"}',
    "unknown_member": '{"limit": 5, "since": "2026-01-01"}',
    "twice": '{"limit": 5, "limit": 6}',
    "trailing": '{"limit": 5} x',
    "not_object": "[5]",
    "lines": '{"limit": 5}\n{"limit": 6}\n',
    "not_utf8": b'{"limit": "\xff"}',
    "at_bound": '{"limit": 7' + " " * 244 + "}",
    "over_bound": '{"limit": 7' + " " * 245 + "}",
}

CREDENTIALS = {
    "plain": "user=printer-7\npassword=s3cret\n",
    "comments_and_blanks": "# the plant's broker\n\nuser=printer-7\n\npassword= s=cret #1 \r\n",
    "no_final_newline": "user=u\npassword=p",
    "empty_password": "user=u\npassword=\n",
    "empty_user": "user=\npassword=secret\n",
    "no_user": "password=secret\n",
    "no_password": "user=u\n",
    "twice": "user=u\nuser=v\npassword=secret\npassword=secret\n",
    "unknown_line": "user=u\nsecret\npasswd=secret\n",
    "carriage_returns": "user=u\r\r\npassword=\r\n\r",
    "nul_and_binary": b"user=\x00u\npassword=\xff\xfe\x00\n",
    "largest": "user=u\npassword=" + "p" * (4096 - 17) + "\n",
    "too_large": "user=u\npassword=" + "p" * 4096 + "\n",
}


def write(target, name, content):
    directory = CORPUS / target
    directory.mkdir(parents=True, exist_ok=True)
    data = content.encode() if isinstance(content, str) else content
    (directory / name).write_bytes(data)


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    for name, text in JSON.items():
        write("fuzz_json_parse", name, text)
    for name, data in IMPORT.items():
        write("fuzz_picl_import", name, data)
    for name, data in AGENT.items():
        write("fuzz_agent_receive", name, data)
    for name, text in COMMANDS.items():
        write("fuzz_simulator_commands", name, text)
    for name, text in REMEMBERED.items():
        write("fuzz_remembered_values", name, text)
    assert len(ERROR_GUIDS) == 24, ERROR_GUIDS
    for name, data in ANSWERS.items():
        write("fuzz_mqtt_answer", name, data)
    for name, text in TOPICS.items():
        write("fuzz_mqtt_topics", name, text)
    for name, text in CREDENTIALS.items():
        write("fuzz_mqtt_credentials", name, text)
    for name, text in HISTORY_REQUESTS.items():
        write("fuzz_mqtt_history_request", name, text)

    model = (ROOT / "simulator" / "models" / "printer.json").read_text()
    first_guid = '"GUID": "33A0B25B-1660-4F29-9AF3-40B70CE291B2"'
    second_guid = '"GUID": "583003D8-FD30-4A86-9CBB-D06C985CFB14"'
    models = {
        "shipped": model,
        "truncated": model[: len(model) // 2],
        "duplicate_guid": model.replace(second_guid, first_guid, 1),
        "lower_case_guid": model.replace(first_guid, first_guid.lower(), 1),
        "bad_kind": model.replace('"Kind": "Bool"', '"Kind": "Float"', 1),
        "bad_value": model.replace('"Kind": "UInt32", "Value": "300"', '"Kind": "UInt32", "Value": "-3"', 1),
        "number_value": model.replace('"Value": "300"', '"Value": 300', 1),
        "missing_name": model.replace('"Name": "Cutter Error", ', "", 1),
        "not_object": "[" + model + "]",
        "apostrophes": model.replace('"Printer"', "'Printer'", 1),
        "empty": '{"Components": []}',
        "escaped_name": '{"Components": [{"GUID": "B80EB2EA-4F49-423A-875C-8ACB1ACB9734", "Name": "P\\u00e9\\n", '
                        '"Groups": [{"GUID": "2EBF9DEF-D51C-47FE-935E-5EDCC530B867", "Name": "E\\"", "Properties": '
                        '[{"GUID": "33A0B25B-1660-4F29-9AF3-40B70CE291B2", "Name": "N", "Kind": "String", '
                        '"Value": "a\\u0000b"}]}]}]}',
    }
    for name, text in models.items():
        write("fuzz_printer_model", name, text)

    for scenario in sorted((ROOT / "examples").glob("*.scenario")):
        write("fuzz_scenario_reader", scenario.stem, scenario.read_bytes())
    scenarios = {
        "every_step": "timeout 100\nset printer \"Cutter Error\" = True\nset app \"Font import failed\" True\n"
                      "answer \"Cutter Error\" OK\nwrite \"Cutter Error\" = \"OK|roll changed\"\nwrite X \"\"\n"
                      "wait 0\nexpect error \"Cutter Error\" Active within 10 for 5\n"
                      "expect printer \"Cutter Error\" True\nexpect app X = Y for 3600000\n"
                      "expect request \"Cancel Printing\" True within 1\nrestart printer\n",
        "quotes": "set \"a \\\"quoted\\\" \\\\ name\" \"# not a comment\" # a comment\n",
        "bad_lines": "wait 3600001\nwait -1\nwait\nexpect error\nset\nrestart\nexpect request X Y for 5\n"
                     "set \"unterminated\nfly away\n",
        "crlf": "wait 1\r\nexpect error \"Cutter Error\" Active\r\n",
    }
    for name, text in scenarios.items():
        write("fuzz_scenario_reader", name, text)


if __name__ == "__main__":
    main()
