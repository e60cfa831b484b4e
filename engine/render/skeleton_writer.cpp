// The ".VZSK" skeleton file writer.
#include "engine/render/skeleton_writer.h"

#include "engine/core/stream.h"
#include "engine/render/render_file_io.h"

namespace {

// Serialises a bone tree depth first: each bone's own fields, then its child count, then the
// children by recursion, so a reader can rebuild the nesting from the counts alone. The version
// gates which fields go out, and it must match the one in the header that WriteSkeleton puts
// first.
void WriteBone(vzOutStream& out, int32_t version, const vzBone& bone) {
    out.WriteString(bone.name);
    if (version >= 2) {
        vzrender::WriteVec3(out, bone.head);
        vzrender::WriteVec3(out, bone.tail);
        if (version >= 3) vzrender::WriteVec3(out, bone.thirdPoint);
        out.WriteInt(bone.index);
        if (version >= 4) {
            vzrender::WriteVec3(out, bone.pivot);
            vzrender::WriteVec3(out, bone.pivotHint);
        }
    }
    out.WriteInt(static_cast<int32_t>(bone.children.size()));
    for (const vzBone& child : bone.children) WriteBone(out, version, child);
}

}  // namespace

void WriteSkeleton(vzOutStream& out, int32_t version, const std::vector<vzBone>& nodes) {
    out.Write("VZ2", 3);
    out.WriteInt(0);  // not used
    out.WriteInt(4);  // kind: skeleton
    out.WriteInt(version);
    if (version >= 2) out.WriteInt(0);  // not used
    // Counts only the top-level nodes; deeper bones are covered by their parents' child counts. A
    // root with two children gives 1 here.
    out.WriteInt(static_cast<int32_t>(nodes.size()));
    for (const vzBone& node : nodes) WriteBone(out, version, node);
}

bool WriteSkeletonFile(const vzString& fileName, int32_t version, const std::vector<vzBone>& nodes) {
    vzFileWriter writer(fileName);
    if (!writer.IsOpen()) return false;
    WriteSkeleton(writer, version, nodes);
    return true;
}
