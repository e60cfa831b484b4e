// The text and screen nodes through loaded missions and game frames: game messages, the screen
// image's envelope, links and ducking (and its reset), the HUD link's status texts, map targets
// and arrow target, subtitle wrapping, and the relays.
#include <gtest/gtest.h>

#include "game/script/car_nodes.h"
#include "game/script/text_nodes.h"
#include "settings/profile.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {
// Each test drives script nodes through the running game and judges them by what they leave
// behind: messages, markers, effect volume or a count. Most load a small mission in which a start
// trigger fires the node under test, whose links lead to a counter, so the count tells when and
// how often the node relayed. Play starts the mission, Run moves game time on, and the node is
// then looked up in the game instead of through the pointer used to build it. Other nodes are put
// straight into the container and triggered with Fire, whose second argument is the activator.
class TextNodes : public EffectSoundTest {
protected:
    // root -> node -> counter; returns the root.
    template <class Node>
    int32_t Mission(TestScene& scene, const std::function<void(Node&)>& setUp) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* node = scripttest::Make<Node>(scene);
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        counter->maxCount = 1000;
        // Runs before the links are assigned, so links set by the callback would be replaced by
        // the counter.
        setUp(*node);
        node->links = {counter->id};
        root->links = {node->id};
        return root->id;
    }
    int32_t Count() { return One<vzCountTrigger>()->count; }
};

// Every character measures 10 units.
float Measure(const vzString&, int32_t, int32_t count) { return 10.0f * static_cast<float>(count); }
}  // namespace

TEST_F(TextNodes, TextMessageShowsTheGameMessageWithItsSoundAndTimesOut) {
    TestScene scene;
    Play(scene, Mission<vzCreateTextMessage>(scene, [](vzCreateTextMessage& t) { t.messageKey = 4711; }), "Text");
    // Checked before time runs on: the links fire when the message appears, not when it expires.
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(game->scriptGame->messages.size(), 1u);
    Run(vzGame::kMessageTime + 0.1f);
    EXPECT_TRUE(game->scriptGame->messages.empty());
}

TEST_F(TextNodes, ScreenImageFadesHoldsFiresAtTheEndOfTheHoldAndDucksTheEffects) {
    TestScene scene;
    Play(scene,
         Mission<vzScreenImage>(scene,
                                [](vzScreenImage& s) {
                                    // Timeline from the start: full strength at 0.5 s, end of the
                                    // hold at 2.5 s, gone at 3.0 s.
                                    s.fadeIn = 0.5f;
                                    s.hold = 2.0f;
                                    s.fadeOut = 0.5f;
                                    s.colour = {0.0f, 0.0f, 0.0f, 1.0f};
                                }),
         "Image");
    vzScreenImage* image = One<vzScreenImage>();
    EXPECT_TRUE(image->Showing());
    // Halfway through the fade-in. The volumes fit a level of about 0.6 scaled by one minus the
    // strength: 0.3 here, 0 in the hold, back above 0.55 at the end.
    Run(0.25f);
    EXPECT_NEAR(image->Strength(), 0.5f, 0.02f);
    EXPECT_NEAR(effects.volume, 0.3f, 0.02f);
    Run(1.0f);
    EXPECT_EQ(image->Strength(), 1.0f);
    EXPECT_EQ(effects.volume, 0.0f);
    // Brings the time to 2.45 s, just short of the hold's end; the next 0.1 s crosses 2.5 s, which
    // pins the firing to that moment.
    Run(1.2f);
    EXPECT_EQ(Count(), 0);
    Run(0.1f);
    EXPECT_EQ(Count(), 1);
    Run(1.0f);
    EXPECT_FALSE(image->Showing());
    EXPECT_EQ(Count(), 1);
    EXPECT_GT(effects.volume, 0.55f);

    // Reset in the fade-in: full strength next, then the fade-out; the links never fire.
    Fire(image);
    Run(0.1f);
    uint8_t unused = 0;
    image->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    Run(kStep);
    // The fade-in had reached only about 0.1 / 0.5 = 0.2, so a value this high one step later must
    // come from the jump to full strength.
    EXPECT_GT(image->Strength(), 0.95f);
    Run(0.6f);
    EXPECT_FALSE(image->Showing());
    EXPECT_EQ(Count(), 1);
}

TEST_F(TextNodes, HudLinkShowsTheTextsOfItsNodesAndAimsTheArrowAtTheNearestLiveTarget) {
    // Status texts of two counters in the lower row.
    auto* a = new vzCountTrigger();
    auto* b = new vzCountTrigger();
    game->container->Add(a);
    game->container->Add(b);
    a->count = 3;
    b->count = 12;
    b->maxCount = 20;
    auto* hud = new vzHUDLink();
    game->container->Add(hud);
    hud->mode = vzHUDLink::StatusLower;
    hud->textMode = 2;
    // The activator names the node whose text is shown, and the texts keep the firing order.
    Fire(hud, a->id);
    Fire(hud, b->id);
    std::vector<vzHUDLink::StatusText> texts = hud->StatusTexts(nullptr);
    ASSERT_EQ(texts.size(), 2u);
    // The text is count/maxCount; the first counter's maximum was never set, hence the 0.
    EXPECT_EQ(texts[0].text, vzString(u"3/0"));
    EXPECT_EQ(texts[1].text, vzString(u"12/20"));
    EXPECT_EQ(texts[1].position.y, vzHUDLink::kLowerRow);
    EXPECT_EQ(texts[1].position.x, -vzHUDLink::kRightMargin);

    // The arrow: the nearest live car of the created cars.
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    auto* cars = scripttest::Make<vzCreateCar>(scene);
    cars->vehicleType = u"Coupe";
    auto* far = scripttest::Make<vzCreateCar>(scene);
    far->vehicleType = u"Coupe";
    far->position = {3000.0f, 0.0f, 0.0f};
    auto* arrow = scripttest::Make<vzHUDLink>(scene);
    arrow->mode = vzHUDLink::Arrow;
    arrow->colour = {1.0f, 0.0f, 0.0f, 1.0f};
    arrow->savedTargets = {cars->id, far->id};
    root->links = {cars->id, far->id, arrow->id};
    Play(scene, root->id, "Arrow");
    // 100 units from the far car and 2900 from the one at the origin, so the far one must win.
    game->camera->SetPosition({2900.0f, 0.0f, 0.0f});
    vzHUDLink* node = nullptr;
    // The status link above went into the same game, so the arrow is picked by its mode.
    for (vzHUDLink* h : All<vzHUDLink>())
        if (h->mode == vzHUDLink::Arrow) node = h;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->targets.size(), 2u);
    vzRenderInfo info;
    info.pass = 3;
    // The mask carries the bit of the pass being drawn.
    info.mask = 1u << 3;
    node->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    ASSERT_EQ(game->scriptGame->markers.size(), 1u);
    EXPECT_NEAR(game->scriptGame->markers[0].position.x, 3000.0f, 1.0f);
    // Wrecked, it is no target any more.
    std::vector<vzCreateCar*> nodes = All<vzCreateCar>();
    // The x limit of 1000 picks out the car at 3000 and spares the one at the origin.
    for (vzCreateCar* n : nodes)
        for (int32_t h : n->createdCars)
            if (vzCar* car = FindCar(game->container.get(), h); car && car->GetPosition().x > 1000.0f) car->health = 0;
    // Emptied so that the one marker counted next can only come from the second draw.
    game->scriptGame->markers.clear();
    node->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    ASSERT_EQ(game->scriptGame->markers.size(), 1u);
    EXPECT_NEAR(game->scriptGame->markers[0].position.x, 0.0f, 1.0f);
}

TEST_F(TextNodes, HudModesOutsideTheTableWrapAndSubtitlesBreakAtBlanks) {
    // Written as raw bytes to get values outside the tables into the loader: 7 and 4 go in, Map
    // and 1 come out.
    scripttest::Bytes b;
    b.Header(1).I(0).U(static_cast<uint32_t>(names::vzHUDLink.id));
    b.S("").F(1).F(1).F(1).F(1).I(7).I(4).I(0).T();
    TestScene scene;
    std::vector<int32_t> roots;
    scripttest::ReadBytes(scene, b.data, roots);
    auto* hud = dynamic_cast<vzHUDLink*>(scene.Find(roots.at(0)));
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->mode, vzHUDLink::Map);
    EXPECT_EQ(hud->textMode, 1);

    struct Case {
        const char16_t* text;
        float width;
        std::vector<vzString> lines;
    };
    // At 10 units a character, "one two" takes 70 of 100 and adding " three" would make 130, so
    // the line breaks there and the blank is dropped. A word wider than the line is not split, and
    // the rest of the text stays on its line. The limit is inclusive: "word" measures exactly 40
    // and fits.
    const Case cases[] = {
        {u"one two three", 100.0f, {u"one two", u"three"}},
        {u"one two three", 200.0f, {u"one two three"}},
        {u"waytoolongword and more", 100.0f, {u"waytoolongword and more"}},
        {u"ab waytoolongword c", 100.0f, {u"ab", u"waytoolongword c"}},
        {u"word a", 40.0f, {u"word", u"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapSubtitle(c.text, c.width, Measure), c.lines) << Utf8FromWide(c.text);
}

TEST_F(TextNodes, NotesRelayAndBarsGoOnAndOff) {
    TestScene scene;
    Play(scene, Mission<vzCutSceneBars>(scene, [](vzCutSceneBars&) {}), "Bars");
    EXPECT_EQ(Count(), 1);
    vzCutSceneBars* bars = One<vzCutSceneBars>();
    EXPECT_EQ(bars->barsOn, 1);
    uint8_t unused = 0;
    bars->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    EXPECT_EQ(bars->barsOn, 0);

    auto* note = new vzTextNote();
    auto* after = new scripttest::Probe();
    game->container->Add(note);
    game->container->Add(after);
    note->links = {after->id};
    Fire(note, 31);
    // The note hands on the activator it received, not its own id.
    EXPECT_EQ(after->lastActivator, 31);
    note->enabled = 0;
    Fire(note, 32);
    // Still 1 from the first firing: a disabled note swallows the trigger.
    EXPECT_EQ(after->triggers, 1);
}
