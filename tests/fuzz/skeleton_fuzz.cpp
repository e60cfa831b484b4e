// Arbitrary bytes as a ".VZSK" file: the skeleton loads (at most 100 bones, each index naming its
// own slot) or is refused; a loaded one then plays a matching clip without leaving its arrays.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_sources.h"
#include "engine/render/animation.h"
#include "engine/render/animation_writer.h"
#include "engine/render/skeleton.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        // A clip whose tracks carry the names the seeds use.
        std::vector<vzAnimationKeyDesc> keys(2);
        for (auto& k : keys) {
            k.duration = 0.25f;
            k.poses.resize(3);
        }
        keys[1].poses[1].rotation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
        if (!WriteAnimationFile(vzString::FromNarrow((FuzzFolder() + "/Clip.VZA").c_str()), {u"Root", u"Arm", u"Hand"},
                                keys))
            std::abort();
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Fuzz.VZSK", data, size);
    vzSkeleton skeleton(u"fuzz.vzsk");
    if (skeleton.BoneCount() > vzSkeleton::MaxBones) __builtin_trap();
    vzAnimation clip(u"Clip.VZA", true);
    skeleton.AddAnimation(&clip);
    skeleton.PlayAnimation(&clip, 0.0f, -1, 0.1f, 1.0f);
    for (int i = 0; i < 4; ++i) skeleton.Update(0.2f);
    vzVec3 point{1, 2, 3};
    skeleton.TransformPointByBone(skeleton.FindBone(u"HAND"), point);
    skeleton.TakeRootMotion();
    skeleton.PrepareRenderMatrices(IdentityMatrix, false);
    return 0;
}
