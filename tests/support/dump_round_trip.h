// Mission-file dumps written and read back at a chosen data version, for the tests of the node
// layouts. Header only: for suites that link the script library (its node factories).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/scene.h"
#include "game/script/serializer.h"
#include "game/script/script_loader.h"

namespace testsupport {

// A scene whose ids run from 1 upwards and that deletes what it holds.
class DumpScene : public vzScene {
public:
    DumpScene() { idCounter = 1; }
    ~DumpScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
    int32_t NewId() override { return idCounter++; }
};

// Writes the nodes `roots` of `source` as a dump of data version `dataVersion` and reads it into
// `target` with every node factory; returns the ids of the nodes read.
inline std::vector<int32_t> RoundTripDump(vzScene& source, const std::vector<int32_t>& roots, int32_t dataVersion,
                                          vzScene& target) {
    vzSerialWriter writer(&source);
    writer.dataVersion = dataVersion;
    writer.WriteDump(roots);
    vzSerialReader reader(&target, true);
    AddAllFactories(reader);
    std::vector<int32_t> loaded;
    reader.ReadDump(writer.bytes, u"test", loaded);
    return loaded;
}

}  // namespace testsupport
