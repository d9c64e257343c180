#include "fleet/retired_printer.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "errors/error_reference.h"
#include "fleet/client_id.h"
#include "fleet/home_assistant_discovery.h"
#include "fleet/mosquitto_client.h"

RetiredPrinterTopics TopicsOfRetiredPrinter(const MqttBridge::Settings& settings) {
    const MqttTopics topics(settings.prefix, settings.printerId);
    RetiredPrinterTopics retired;
    retired.host = {topics.Status(), topics.Printer(), topics.Summary()};
    retired.answers = {topics.PrinterAnswer()};
    for (const ErrorReference& error : kErrorReference) {
        retired.records.push_back(topics.Error(error.guid));
        retired.answers.push_back(topics.Answer(error.guid));
    }
    if (!settings.discoveryPrefix.empty()) {
        retired.discovery = HomeAssistantDiscovery(settings.discoveryPrefix, settings.prefix,
                                                   settings.printerId, "")
                                .ConfigTopics();
    }
    return retired;
}

std::vector<std::string> RetiredPrinterTopics::All() const {
    std::vector<std::string> all;
    for (const std::vector<std::string>* group : {&host, &records, &answers, &discovery}) {
        all.insert(all.end(), group->begin(), group->end());
    }
    return all;
}

namespace {

// What the network thread tells the waiting caller.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    bool connected = false;  // guarded by lock
    std::string trouble;     // guarded by lock: why the last attempt failed
    std::set<int> taken;     // guarded by lock: message ids the broker acknowledged
};

}  // namespace

namespace {

// Forgets the printer on one broker.
Status ForgetOn(const HostPort& broker, const MqttBridge::Settings& settings,
                std::chrono::steady_clock::time_point deadline) {
    Progress progress;
    const auto tell = [&progress](const std::function<void()>& change) {
        {
            std::lock_guard<std::mutex> hold(progress.lock);
            change();
        }
        progress.changed.notify_all();
    };
    MosquittoClient::Handlers handlers;
    handlers.connected = [&](const MosquittoClient::Attempt&) {
        tell([&] { progress.connected = true; });
    };
    handlers.failed = [&](const MosquittoClient::Attempt& attempt, const ConnectionFailure& failure,
                          const MosquittoClient::Next& next) {
        if (next.otherVersion) return;
        tell([&] { progress.trouble = attempt.Version() + ": " + failure.Text(); });
    };
    handlers.disconnected = [](const MosquittoClient::Attempt&, int, const MosquittoClient::Next&) {
    };
    handlers.message = [](const MosquittoClient::Message&) {};
    handlers.published = [&](int id) { tell([&] { progress.taken.insert(id); }); };
    handlers.trouble = [&](Severity, const std::string& why) {
        tell([&] { progress.trouble = why; });
    };
    MosquittoClient client(ClientId(settings.printerId, "forget"), handlers);
    if (settings.hasCredentials) {
        const Status set =
            client.SetCredentials(settings.credentials.user, settings.credentials.password);
        if (!set) return set;
    }
    if (!settings.caFile.empty()) {
        const Status set = client.SetTls(settings.caFile, settings.certFile, settings.keyFile);
        if (!set) return set;
    }
    if (Status connecting = client.Connect({broker}, settings.protocol); !connecting)
        return connecting;
    std::unique_lock<std::mutex> hold(progress.lock);
    if (!progress.changed.wait_until(hold, deadline, [&] { return progress.connected; })) {
        const std::string why = progress.trouble;
        hold.unlock();
        client.Disconnect();
        return Fail("the broker at " + broker.Text() + " was not reached" +
                    (why.empty() ? std::string() : ": " + why));
    }
    // Not held while publishing: the acknowledgements come in meanwhile.
    hold.unlock();
    const RetiredPrinterTopics retired = TopicsOfRetiredPrinter(settings);
    std::set<int> sent;
    for (const std::string& topic : retired.All()) {
        const Result<int> id = client.Publish(topic, "", true);
        if (!id) {
            client.Disconnect();
            return id.Forward();
        }
        sent.insert(id.Value());
    }
    hold.lock();
    const bool taken = progress.changed.wait_until(hold, deadline, [&] {
        for (const int id : sent) {
            if (progress.taken.count(id) == 0) return false;
        }
        return true;
    });
    hold.unlock();
    client.Disconnect();
    if (!taken) {
        return Fail("the broker at " + broker.Text() +
                    " did not confirm every removal in time; some topics may remain");
    }
    return Done();
}

}  // namespace

Status ForgetRetiredPrinter(const MqttBridge::Settings& settings, std::chrono::milliseconds limit) {
    // Every broker of the list: brokers of a cluster or a bridged pair may each keep their own
    // retained copies.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> removed;
    for (const HostPort& broker : settings.brokers) {
        const Status forgotten = ForgetOn(broker, settings, deadline);
        if (!forgotten) {
            std::string done;
            for (const std::string& text : removed) done += (done.empty() ? "" : ", ") + text;
            return Fail(forgotten.Problem() + (removed.empty() ? "; nothing was removed there"
                                                               : "; removed on " + done + " only"));
        }
        removed.push_back(broker.Text());
    }
    return Done();
}
