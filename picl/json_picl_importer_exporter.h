#pragma once

#include "picl/json_importer_exporter.h"

// A document that carries a PICL message.
class JSONPICLImporterExporter : public JSONImporterExporter {
  public:
    ~JSONPICLImporterExporter() override = default;
};
