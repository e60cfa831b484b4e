// A first-in first-out pool of scene objects that are lent out and returned instead of being
// destroyed: a returned object stays in the scene (it keeps drawing what it laid down) and is
// lent again, oldest first, before a new one is made.
#pragma once

#include <algorithm>
#include <vector>

#include "game/world/game_mlp.h"

template <class T>
class vzObjectPool {
public:
    // The returned objects, oldest first.
    std::vector<T*>& Returned() { return returned_; }

    // The oldest returned object unchanged, or a new one from make() added to the game module's
    // object container.
    template <class Make>
    T* Acquire(Make make) {
        if (!returned_.empty()) {
            T* object = returned_.front();
            returned_.erase(returned_.begin());
            return object;
        }
        T* object = make();
        if (vzGameMLP* game = GameModule(); game != nullptr && game->container != nullptr) game->container->Add(object);
        return object;
    }
    void Release(T* object) {
        if (object != nullptr) returned_.push_back(object);
    }
    // An object being destroyed leaves the pool.
    void Forget(T* object) {
        returned_.erase(std::remove(returned_.begin(), returned_.end(), object), returned_.end());
    }

private:
    std::vector<T*> returned_;
};
