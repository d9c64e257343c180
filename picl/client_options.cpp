#include "picl/client_options.h"

ClientOptionsRecord& ClientOptions() {
    // Lives in the shared core, so the host program and the plugin see the same record.
    static ClientOptionsRecord options;
    return options;
}
