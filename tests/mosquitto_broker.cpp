/*
 * Writes a mosquitto configuration into the folder, then starts the broker on it and keeps whether
 * it said it was running within startLimit.
 */
#include "tests/mosquitto_broker.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <vector>

MosquittoBroker::MosquittoBroker(const std::string& folder, const std::string& name,
                                 const std::string& lines, std::chrono::milliseconds startLimit) {
    const std::string path = folder + "/" + name + ".conf";
    {
        // Scoped so the stream is closed and flushed before mosquitto reads the file.
        std::ofstream config(path);
        config << lines << "\npersistence false\nallow_anonymous true\n";
        if (const passwd* self = ::getpwuid(::getuid())) config << "user " << self->pw_name << "\n";
    }
    process_ =
        std::make_unique<TestProcess>(std::vector<std::string>{VOREL_MOSQUITTO, "-c", path}, false);
    started_ = process_->WaitForOutput(" running", startLimit, true);
}
