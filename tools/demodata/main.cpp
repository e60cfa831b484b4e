// qz9n-demodata OUTDIR: writes the demo data set into OUTDIR.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/demodata/character_setup.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/world_writer.h"

// Creates and enters the output folder, then runs the writers one after another on a single shared
// Output. Messages the writers add to its errors list do not stop the run, so one run can report
// several failures. The exit status is 2 for a wrong argument count, 1 for a folder failure or any
// collected error, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz9n-demodata OUTDIR\n");
        return 2;
    }
    const char* outDir = argv[1];
    // An existing folder is accepted, so a second run can write into it. A plain file of that name
    // also gives EEXIST and is then caught by chdir below. mkdir makes one level only, so the
    // parent folder must exist.
    if (mkdir(outDir, 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "qz9n-demodata: cannot create %s: %s\n", outDir, std::strerror(errno));
        return 1;
    }
    // The engine's writers resolve names against the working directory.
    if (chdir(outDir) != 0) {
        std::fprintf(stderr, "qz9n-demodata: cannot enter %s: %s\n", outDir, std::strerror(errno));
        return 1;
    }

    // These names are relative, so they land in the output folder only after the chdir above.
    // WriteLanguages writes into Misc without creating it.
    for (const char* folder : {"Fonts", "Misc"}) {
        if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "qz9n-demodata: cannot create %s: %s\n", folder, std::strerror(errno));
            return 1;
        }
    }

    demodata::Output out;
    demodata::WriteFonts(out);
    demodata::WriteLanguages(out);
    demodata::WriteSounds(out);
    demodata::WriteMusic(out);
    demodata::WriteEffects(out);
    demodata::WriteTextures(out);
    demodata::WriteConsole(out);
    demodata::WriteShaders(out);
    demodata::WriteFixedPrograms(out);
    demodata::WriteFigure(out);
    demodata::WriteModels(out);
    demodata::WriteMovies(out);
    demodata::WriteGameWorld(out);
    demodata::WriteSettings(out);
    demodata::WriteMissions(out);
    demodata::WriteNightDrive(out);
    demodata::WriteCombatMission(out);
    demodata::WriteWidgetScreens(out);
    demodata::WriteNetworkScreens(out);
    demodata::WriteWorld(out);
    demodata::WriteSkies(out);
    demodata::WriteVehicleEffects(out);
    demodata::WriteEffectSprites(out);
    demodata::WriteImpactSounds(out);
    demodata::WriteLightDecalAssets(out);
    demodata::WriteVisibility(out);
    demodata::WriteVehicles(out);
    demodata::WriteFrontEnd(out);
    demodata::WriteProjectiles(out);
    demodata::WriteRaceAssets(out);
    demodata::WriteTaxiRunAssets(out);
    demodata::WriteCityAmbience(out);
    demodata::WriteDriverHud(out);
    demodata::WriteBossAssets(out);
    demodata::WritePassengerSetups(out);
    demodata::WritePassengerPictures(out);
    demodata::WriteWeapons(out);
    demodata::WriteArchive(out);

    // Errors are printed in the order they were added.
    for (const std::string& e : out.errors) std::fprintf(stderr, "qz9n-demodata: %s\n", e.c_str());
    return out.errors.empty() ? 0 : 1;
}
