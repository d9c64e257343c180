#include "fleet/retired_printer.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "base/nearest_names.h"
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
    // What the look before the removal found: the ids with a retained status under the prefix,
    // and whether the look's own marker came back, after every retained message it asked for.
    std::set<std::string> known;  // guarded by lock
    bool markerBack = false;      // guarded by lock
};

// How long the look for the printer waits for what the broker keeps.
constexpr std::chrono::seconds kLookLimit{2};

}  // namespace

namespace {

// Forgets the printer on one broker.
Status ForgetOn(const HostPort& broker, const MqttBridge::Settings& settings, bool force,
                std::chrono::steady_clock::time_point deadline, bool* unknown) {
    const MqttTopics topics(settings.prefix, settings.printerId);
    // Nobody subscribes to it: it only marks the end of what the broker handed over.
    const std::string marker = topics.Status() + "/forget-look";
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
    handlers.message = [&](const MosquittoClient::Message& message) {
        if (message.topic == marker) {
            tell([&] { progress.markerBack = true; });
            return;
        }
        // PREFIX/ID/status, retained and not emptied.
        const std::string head = settings.prefix + "/";
        const std::string tail = "/status";
        if (!message.retained || message.payload.empty() ||
            message.topic.size() <= head.size() + tail.size() ||
            message.topic.compare(0, head.size(), head) != 0 ||
            message.topic.compare(message.topic.size() - tail.size(), tail.size(), tail) != 0) {
            return;
        }
        const std::string id =
            message.topic.substr(head.size(), message.topic.size() - head.size() - tail.size());
        if (id.find('/') != std::string::npos) return;
        tell([&] { progress.known.insert(id); });
    };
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
    if (!force) {
        // A retired printer left its status; an id that has none was most likely mistyped. The
        // exact topic is asked for too: some brokers hand retained messages to exact
        // subscriptions only.
        Status looking = client.Subscribe(topics.Status());
        if (looking) looking = client.Subscribe(settings.prefix + "/+/status");
        if (looking) looking = client.Subscribe(marker);
        if (looking) {
            const Result<int> published = client.Publish(marker, "look", false);
            if (!published) looking = published.Forward();
        }
        if (!looking) {
            client.Disconnect();
            return looking;
        }
        hold.lock();
        progress.changed.wait_until(
            hold, std::min(deadline, std::chrono::steady_clock::now() + kLookLimit),
            [&] { return progress.markerBack; });
        const std::set<std::string> known = progress.known;
        hold.unlock();
        if (known.count(settings.printerId) == 0) {
            client.Disconnect();
            *unknown = true;
            const std::vector<std::string> ids(known.begin(), known.end());
            return Fail("no printer is known as \"" + settings.printerId + "\" under " +
                        settings.prefix + "/ on the broker at " + broker.Text() +
                        " (it keeps no status of it)" +
                        SuggestionText(NearestNames(settings.printerId, ids)) +
                        "; nothing was removed; --force removes whatever is left under the id");
        }
    }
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

Status ForgetRetiredPrinter(const MqttBridge::Settings& settings, std::chrono::milliseconds limit,
                            bool force, bool* unknown) {
    *unknown = false;
    // Every broker of the list: brokers of a cluster or a bridged pair may each keep their own
    // retained copies.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> removed;
    for (const HostPort& broker : settings.brokers) {
        // Known on one broker of a bridged pair is known on all: the look is made on the first.
        const Status forgotten =
            ForgetOn(broker, settings, force || !removed.empty(), deadline, unknown);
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
