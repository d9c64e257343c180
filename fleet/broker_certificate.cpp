/*
 * Turns a failed TLS check of the broker into a ConnectionFailure: CertificateFailure sorts
 * OpenSSL's verdict into a name, date or general TLS cause and builds the detail text, calling
 * CertificateNames for the names the leaf holds and TimeText for its dates. Name text taken from
 * the certificate passes through Printable before it reaches the log line.
 */
#include "fleet/broker_certificate.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <vector>

namespace {

using Cause = ConnectionFailure::Cause;

// A certificate for a whole farm of names says no more with all of them than with its first few.
constexpr size_t kMostNames = 8;
const char kPrefix[] = "the broker's certificate: ";

// Text the broker's certificate chose, on one line of the host's log: control characters (a line
// break, an escape to the terminal) become '?'.
std::string Printable(const unsigned char* data, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        // Bytes from 0x80 up pass unchanged, so a UTF-8 name keeps its letters; only C0 controls
        // and DEL are replaced.
        text += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    return text;
}

std::string AddressText(const ASN1_OCTET_STRING* address) {
    const int length = ASN1_STRING_length(address);
    // Four bytes are read as IPv4 and sixteen as IPv6; any other length, or a failed conversion,
    // gives "?".
    const int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : AF_UNSPEC;
    char text[INET6_ADDRSTRLEN] = "";
    if (family == AF_UNSPEC ||
        inet_ntop(family, ASN1_STRING_get0_data(address), text, sizeof text) == nullptr) {
        return "?";
    }
    return text;
}

bool IsAddress(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// "2026-12-13 19:24:34 UTC"
std::string TimeText(const ASN1_TIME* time) {
    tm when{};
    // A missing time, or one OpenSSL cannot convert, gives "?".
    if (time == nullptr || ASN1_TIME_to_tm(time, &when) != 1) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &when);
    return text;
}

}  // namespace

std::string CertificateNames(const x509_st* certificate) {
    std::vector<std::string> names;
    // count tallies every DNS and IP entry while names keeps only the first kMostNames: eleven
    // entries give eight names followed by " and 3 more". Entries of other types are neither
    // listed nor counted.
    size_t count = 0;
    auto* alternatives = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (alternatives != nullptr) {
        for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
            std::string text;
            if (name->type == GEN_DNS) {
                text = "DNS:" + Printable(ASN1_STRING_get0_data(name->d.dNSName),
                                          ASN1_STRING_length(name->d.dNSName));
            } else if (name->type == GEN_IPADD) {
                text = "IP:" + AddressText(name->d.iPAddress);
            } else {
                continue;
            }
            if (++count <= kMostNames) names.push_back(text);
        }
        GENERAL_NAMES_free(alternatives);
    }
    // The common name is used only when no DNS or IP entry was found, even if the certificate had
    // alternative names of other types.
    if (names.empty()) {
        // Without alternative names a client matches the common name.
        const X509_NAME* subject = X509_get_subject_name(certificate);
        // Only the first common-name entry is read; a missing entry or a negative length from the
        // conversion adds nothing.
        const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
        unsigned char* utf8 = nullptr;
        const int length =
            at < 0 ? -1
                   : ASN1_STRING_to_UTF8(
                         &utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (length >= 0) {
            names.push_back("CN=" + Printable(utf8, length));
            count = 1;
        }
        // Not OPENSSL_free: its macro would put this file's path into the program.
        CRYPTO_free(utf8, "", 0);
    }
    if (names.empty()) return "no names";
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    if (count > names.size()) text += " and " + std::to_string(count - names.size()) + " more";
    return text;
}

ConnectionFailure CertificateFailure(long verdict, const x509_st* leaf, const std::string& host,
                                     bool nameRefused) {
    // A name failure is either OpenSSL's own mismatch verdict or the client library's refusal on a
    // chain that OpenSSL accepted or reported as unspecified.
    const bool wrongName =
        verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH ||
        (nameRefused && (verdict == X509_V_OK || verdict == X509_V_ERR_UNSPECIFIED));
    if (wrongName) {
        return {Cause::TlsName,
                std::string(kPrefix) +
                    (IsAddress(host) ? "IP address mismatch" : "hostname mismatch") +
                    ": it names " + (leaf == nullptr ? std::string("?") : CertificateNames(leaf)) +
                    ", not " + host};
    }
    // A good verdict without a name refusal leaves only the generic TLS cause, with no detail.
    if (verdict == X509_V_OK) return {Cause::Tls, ""};
    std::string words = std::string(kPrefix) + X509_verify_cert_error_string(verdict);
    // The dates where they are the broker's own certificate's; an authority's are only named.
    if (verdict == X509_V_ERR_CERT_HAS_EXPIRED) {
        // The date is added only when the leaf itself is past its end; otherwise the expired
        // certificate is another one in the chain, and the text stays OpenSSL's alone.
        if (leaf != nullptr && X509_cmp_current_time(X509_get0_notAfter(leaf)) < 0)
            words += ": valid until " + TimeText(X509_get0_notAfter(leaf));
        return {Cause::TlsDates, words};
    }
    if (verdict == X509_V_ERR_CERT_NOT_YET_VALID) {
        if (leaf != nullptr && X509_cmp_current_time(X509_get0_notBefore(leaf)) > 0)
            words += ": valid from " + TimeText(X509_get0_notBefore(leaf));
        return {Cause::TlsDates, words};
    }
    return {Cause::Tls, words};
}
