// Writer of the character set-ups of the pedestrians that ride in the taxi ("%s.VZC" beside the
// pedestrian folder) and of their XML moves files. The layout is described in
// game/taxi/move_set.h; strings are stored one byte per character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/language_writer.h"
#include "engine/core/string.h"

namespace demodata {

struct CharacterJointRecord {
    std::string parent;
    std::string child;
    float mass = 10.0f;
    int32_t type = 2;
    // Per limit set: enable (written from version 1), low, high (degrees), two further values.
    int32_t enable[2] = {0, 0};
    float limits[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
};

struct CharacterSetup {
    int32_t version = 2;
    std::vector<CharacterJointRecord> joints;
    std::vector<std::string> movesFiles;  // written from version 2
};

std::vector<uint8_t> CharacterSetupBytes(const CharacterSetup& setup);
bool WriteCharacterSetup(const vzString& file, const CharacterSetup& setup);

struct Output;
// The taxi display's and minimap's pictures of the passengers and drop-offs ("Textures\hud1.VZT",
// "hud2.VZT", "Passenger.VZT", "Passenger2.VZT", "HUD_Droppoint.VZT"), with the outcome sounds.
void WritePassengerPictures(Output& out);
// A few fare outcomes' one-shot sounds, loose beside the data ("Passenger_<event>1.WAV").
void WritePassengerSounds(Output& out);
// The fare texts: event texts 99100-99111, the fare formats 99041 and 99105-99107, the fare
// messages 90000-90119 and the demo drop-offs' names 99200, 99201.
constexpr int32_t kPassengerEventTexts = 12;
constexpr int32_t kHarbourNameKey = 99200;
constexpr int32_t kMarketNameKey = 99201;
std::vector<vzLanguageEntry> PassengerTexts();
// The two passenger characters' set-ups ("Pedestrians\PedDemo.VZC", "Pedestrians\HookerDemo.VZC")
// and their moves files in "Moves" (a folder under "Pedestrians" would be read as a pedestrian type); after WriteFigure.
void WritePassengerSetups(Output& out);

}  // namespace demodata
