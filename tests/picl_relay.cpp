/*
 * Runs two threads that move frames: server frames go to the client unchanged, and client frames
 * go to the server through the filter. When either thread's import or export fails it ends both
 * connections, and the destructor closes both and joins the threads.
 */
#include "tests/picl_relay.h"

#include <utility>

#include "picl/json_importer_exporter.h"

PICLRelay::PICLRelay(std::unique_ptr<SocketByteStream> client,
                     std::unique_ptr<SocketByteStream> server, Filter filter)
    : client_(std::move(client)), server_(std::move(server)), filter_(std::move(filter)) {
    fromClient_ = std::thread(&PICLRelay::FromClient, this);
    fromServer_ = std::thread(&PICLRelay::FromServer, this);
}

PICLRelay::~PICLRelay() {
    End();
    fromClient_.join();
    fromServer_.join();
}

void PICLRelay::End() {
    client_->Close();
    server_->Close();
}

bool PICLRelay::SendToServer(const JSONObject& message) {
    JSONImporterExporter document;
    document.root = message;
    // Held only for the write, so frames from the filter and from outside callers never interleave
    // on the server stream.
    std::lock_guard<std::mutex> hold(toServerLock_);
    return document.Export(server_.get());
}

void PICLRelay::FromClient() {
    JSONImporterExporter document;
    while (document.Import(client_.get())) {
        for (const JSONObject& message : filter_(document.root)) {
            if (!SendToServer(message)) break;
        }
    }
    End();
}

void PICLRelay::FromServer() {
    JSONImporterExporter document;
    while (document.Import(server_.get()) && document.Export(client_.get())) {
    }
    End();
}
