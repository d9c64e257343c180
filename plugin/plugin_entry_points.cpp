// The two entry points through which Qt finds and creates the plugin, and the metadata block it
// reads before loading. The block is written out here rather than generated from
// Q_PLUGIN_METADATA because moc leaves an empty "MetaData" object out of it, while the block
// must carry one: Qt's plugin tools take a block without it as invalid.

#include <QObject>
#include <QPointer>
#include <QtPlugin>
#include <array>
#include <cstddef>

#include "plugin/vq_error_detectors_plugin.h"

namespace {

constexpr char kIid[] = "Vorel.ZERNPlugins.VQPrinterErrorDetectorsPlugin";
constexpr char kClassName[] = "VQErrorDetectorsPlugin";
constexpr char kMagic[] = "QTMETADATA !";

// Keys of the CBOR map as Qt 5.15 reads them.
constexpr unsigned char kKeyIid = 0x02;
constexpr unsigned char kKeyClassName = 0x03;
constexpr unsigned char kKeyMetaData = 0x04;

// A CBOR text string: major type 3 with the length in the first byte below 24, else in one
// more byte.
constexpr size_t TextSize(size_t length) {
    return (length < 24 ? 1 : 2) + length;
}

constexpr size_t kMetaDataSize = (sizeof kMagic - 1) + 4  // magic, then the header
                                 + 1                      // indefinite-length map
                                 + 1 + TextSize(sizeof kIid - 1) + 1 +
                                 TextSize(sizeof kClassName - 1) + 2  // "MetaData": {}
                                 + 1;                                 // end of map

struct MetaDataWriter {
    std::array<unsigned char, kMetaDataSize> bytes{};
    size_t at = 0;

    constexpr void Put(unsigned char byte) { bytes[at++] = byte; }
    constexpr void Text(const char* text, size_t length) {
        if (length < 24) {
            Put(static_cast<unsigned char>(0x60 + length));
        } else {
            Put(0x78);
            Put(static_cast<unsigned char>(length));
        }
        for (size_t i = 0; i < length; ++i) Put(static_cast<unsigned char>(text[i]));
    }
};

constexpr std::array<unsigned char, kMetaDataSize> BuildMetaData() {
    MetaDataWriter writer;
    for (size_t i = 0; i < sizeof kMagic - 1; ++i)
        writer.Put(static_cast<unsigned char>(kMagic[i]));
    // Block format version, the Qt version built against, and the build requirements, whose
    // lowest bit is the "debug" flag.
    writer.Put(0);
    writer.Put(QT_VERSION_MAJOR);
    writer.Put(QT_VERSION_MINOR);
    writer.Put(qPluginArchRequirements());
    writer.Put(0xbf);
    writer.Put(kKeyIid);
    writer.Text(kIid, sizeof kIid - 1);
    writer.Put(kKeyClassName);
    writer.Text(kClassName, sizeof kClassName - 1);
    writer.Put(kKeyMetaData);
    writer.Put(0xa0);
    writer.Put(0xff);
    return writer.bytes;
}

static_assert(sizeof kIid - 1 < 256 && sizeof kClassName - 1 < 256, "one length byte each");

QT_PLUGIN_METADATA_SECTION constexpr std::array<unsigned char, kMetaDataSize> kPluginMetaData =
    BuildMetaData();

}  // namespace

extern "C" Q_DECL_EXPORT const char* qt_plugin_query_metadata() {
    return reinterpret_cast<const char*>(kPluginMetaData.data());
}

// One object at a time, held by a guarded pointer: a later call after its deletion makes a new
// one.
extern "C" Q_DECL_EXPORT QObject* qt_plugin_instance() Q_PLUGIN_INSTANCE(VQErrorDetectorsPlugin)
