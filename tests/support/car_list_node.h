// A script node for the mode tests: it names a list of cars to whoever asks for its trigger
// targets, as a create-car node names the cars it made.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/scene.h"
#include "game/script/trigger.h"

namespace testsupport {

class CarListNode : public vzTrigger {
    VZ_CLASS(CarListNode, vzTrigger, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestCarList");
    CarListNode() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }
    void OnGetTarget(void* payload) {
        auto* out = static_cast<std::vector<int32_t>*>(payload);
        out->insert(out->end(), cars.begin(), cars.end());
    }
    std::vector<int32_t> cars;
};

// A new List (a CarListNode) naming the cars, added to the scene.
template <class List>
List* AddCarList(vzScene& scene, std::vector<int32_t> cars) {
    auto* list = new List;
    scene.Add(list);
    list->cars = std::move(cars);
    return list;
}

}  // namespace testsupport
