#pragma once

// Everything needed to compose and read PICL messages.
#include "picl/json_importer_exporter.h"
#include "picl/json_picl.h"
#include "picl/json_picl_importer_exporter.h"
#include "picl/picl_protocol.h"
#include "picl/picl_vocabulary.h"
