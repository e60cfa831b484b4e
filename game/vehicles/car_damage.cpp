// The car's chassis contacts (friction rules, other cars, sparks and debris), its damage
// handlers, wrecking, and the doors and panels that swing, slam and come off.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/render/model_instance.h"
#include "game/effects/explosion.h"
#include "game/effects/sparks.h"
#include "game/vehicles/car.h"
#include "game/vehicles/damage_spark.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"
#include "game/world/world_geometry.h"

namespace {

// Turns chassis contacts and damage messages into sparks, lost health, wrecks and swinging panels.
// A contact spends the spark budget that the car's step refills, while OnDamage lowers health,
// gathers the impact that CrashSound plays later, and calls Wreck when nothing is left. The hinged
// parts run beside this: RebuildDamageParts makes them from the model's nodes, UpdateDamageParts
// swings them while the body is awake, and PlaceDamageParts writes them into the model. The
// placing comes after the swinging, because it reads the angles and part health left by it.
constexpr float kHalfPi = 1.5707964f;
constexpr float kFallGravity = 98.1f;

bool PlayerWithin(const vzVec3& point, float distance) {
    // Without the hook, or with no players listed, the answer is true, so damage still counts in a
    // game that has no positions to measure from.
    if (!CarHooks().playerPositions) return true;
    const std::vector<vzVec3> players = CarHooks().playerPositions();
    if (players.empty()) return true;
    for (const vzVec3& p : players)
        if ((p - point).LengthSquared() < distance * distance) return true;
    return false;
}

}  // namespace

// -- Chassis contacts ---------------------------------------------------------------------------

void vzCar::ChassisContact(vzContactData* contact) {
    vzCarHooks& hooks = CarHooks();
    // 6.
    if (!WheelsOnGround()) contact->friction = contact->friction2 = 500.0f;
    vzGeom* other = contact->other;
    const uint32_t category = other != nullptr ? other->GetCategoryBits() : 0;
    const bool otherIsCar = (category & 0x200) != 0;
    // 7.
    if (otherIsCar && hooks.carHit && GetDriver() != nullptr) hooks.carHit(this, contact->otherOwner);
    // 8. Sparks and flying debris.
    if (effectsOn && ((category & (1 | 2 | 8)) != 0 || otherIsCar)) {
        // The lowest points of three wheels span a plane that stands for the ground under the car.
        // The cross product can point either way, so it is turned upwards, and the fourth number
        // is the plane's distance along that normal.
        vzVec3 bottom[3];
        for (int32_t i = 0; i < 3; ++i)
            bottom[i] = wheels[i].sphere->GetPosition() - vzVec3{0.0f, wheels[i].sphere->GetRadius(), 0.0f};
        vzVec3 n = vzVec3::Cross(bottom[1] - bottom[0], bottom[2] - bottom[0]);
        n.Normalize();
        if (n.y < 0.0f) n = -n;
        const float plane[4] = {n.x, n.y, n.z, vzVec3::Dot(n, bottom[0])};
        const vzVec3 bodyVelocity = body->GetLinearVelocity();
        // A contact throws at most eight bursts, and all chassis contacts draw on the same budget
        // until the car's step sets it again, so a long scrape with many contact points stays
        // bounded.
        for (int32_t burst = 0; burst < 8 && sparkBudget != 0; ++burst) {
            vzVec3 d{RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f), RandomRange(-1.0f, 1.0f)};
            d.Normalize();
            // Multiplied out, a spark gets 80 along the contact normal, 240 in a random direction
            // and 200 upwards, on top of the car's own velocity.
            const vzVec3 v = (contact->normal * 10.0f + d * 30.0f + vzVec3{0.0f, 25.0f, 0.0f}) * 8.0f + bodyVelocity;
            if (vzRand() % 5 == 0 && !debrisModels.empty())
                SpawnDamageSpark(id, vzRand() % static_cast<int32_t>(debrisModels.size()), contact->position, v);
            // Starting up to a tenth of a second along its own path spreads the burst instead of
            // clumping it at the contact point.
            AddSparks(contact->position + v * RandomRange(0.0f, 0.1f), RandomRange(0.01f, 0.25f), 1.0f, v, plane);
            --sparkBudget;
        }
    }
    // The chassis contact corrects its overlap almost fully in one step (soft ERP 0.99). Against
    // the city's collision mesh a fast car overlaps a wall by its travel in a step, which would
    // come back as a rebound of up to its own speed: the overlap counted is bounded so that the
    // wall pushes the car out at kStaticPushSpeed at most. Its speed into the wall is still
    // stopped. (Other shapes without a body, a blast's sphere among them, push as they did.)
    if ((category & vzWorldGeometry::kMeshCategory) != 0 && contact->otherBody == nullptr && contact->softErp > 0.0f) {
        // The solver pushes out at about depth * ERP / step, and the bound is that formula solved
        // for depth. At 100 steps a second and an ERP of 0.99, each unit of push speed allows
        // about 0.0101 units of depth.
        const float step = 1.0f / static_cast<float>(std::max(StepRate(), 1));
        contact->depth = std::min(contact->depth, kStaticPushSpeed * step / contact->softErp);
    }
    // 9.
    chassisContactAge = 0.0f;
}

// -- Damage -------------------------------------------------------------------------------------

void vzCar::OnExtDamage(void* payload, int32_t size, uint32_t flags) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzExtDamageMessage))) return;
    // The payload is read as a vzDamageMessage from its first byte, so the extended message has to
    // keep beginning with one.
    OnDamage(payload, static_cast<int32_t>(sizeof(vzDamageMessage)), flags);
}

void vzCar::OnDamage(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzDamageMessage))) return;
    const vzDamageMessage& m = *static_cast<const vzDamageMessage*>(payload);
    // 1.
    if (m.victim != nullptr && m.victim != chassisBox.get()) return;
    // A car at 0 health takes no more hits, which keeps this handler from wrecking it twice. The
    // force flag gets past invulnerability but not past this.
    if (health == 0.0f || (invulnerable && !m.force)) return;
    // A NaN taken off health would stay there and make the test for 0 further down fail from then
    // on.
    if (!std::isfinite(m.amount)) return;
    // 2.
    if (m.kind == kDamageDeadlyPlace) ghost = 1;
    // 3. Damage without force counts only near a player.
    if (!m.force && !PlayerWithin(body->GetPosition(), 2000.0f)) return;
    // 4. A body impact scales by the mass (none for a massless definition, which builds no car).
    float a = ScaleDamage(m.amount, m.kind, 2);
    // A mass of 1000 multiplies the impact by 8, a mass of 2000 by 4, so heavy cars feel a bump
    // less.
    if (m.kind == kDamageBodyImpact) a = definition->mass > 0.0f ? (1000.0f / definition->mass) * a * 8.0f : 0.0f;
    if (!WheelsOnGround()) a /= 3.0f;
    // 5. A body impact never lowers health.
    if (m.kind != kDamageBodyImpact) {
        health -= a;
        damageShown = std::min(1.0f, damageShown + a / maxHealth);
    }
    // 6.
    if (impactCooldown <= 0.0f) {
        // Hits within 0.05 seconds count as one impact: the first opens the window and clears the
        // sum, later ones add to it, and CrashSound plays one sound for the total when the window
        // has run out.
        impactCooldown = 0.05f;
        impact = 0.0f;
    }
    if (!ghost) impact += a;
    // 7.
    if (passenger != 0 && scene != nullptr) {
        if (vzObject* rider = scene->Find(passenger)) {
            // The rider gets the loss as a share of full health, 50 of 1000 being 0.05. Body
            // impacts are passed on too, although they leave the car's health alone.
            carmsg::PassengerDamage p{a / maxHealth, m.source != nullptr ? m.source->id : 0};
            rider->HandleMessage(msg::vzPassengerDamage.id, &p, static_cast<int32_t>(sizeof(p)), 0);
        }
    }
    // 8. Hit smoke.
    if (effectsOn && m.kind != kDamageFire && m.kind != kDamageBlast && m.amount > 0.001f * maxHealth) {
        // The number of puffs runs from 1 to 40: a hit of 2% of full health gives 0.02 * 50 * 4 =
        // 4, and from 20% upwards it stays at 40.
        const int32_t n =
            static_cast<int32_t>(std::lround(std::clamp(m.amount / maxHealth * 50.0f, 0.25f, 10.0f) * 4.0f));
        const vzVec3 centre = body->GetPosition();
        for (int32_t i = 0; i < n; ++i) {
            const vzVec3 offset{RandomRange(-12.5f, 12.5f), 25.0f * RandomRange(0.0f, 1.0f),
                                RandomRange(-12.5f, 12.5f)};
            const vzVec3 velocity{RandomRange(-12.5f, 12.5f), 25.0f * RandomRange(0.0f, 1.0f),
                                  RandomRange(-12.5f, 12.5f)};
            EmitSmoke(centre + offset, velocity, 0.25f, 0.0f, 0.0f);
        }
    }
    // 9. A client waits for the host's snapshot to wreck the car.
    if (health <= 0.0f) {
        // Health must stay above 0 on such a client: 0 marks a wreck, and ApplySnapshot runs Wreck
        // only when the health before the snapshot was still positive.
        vzGameMLP* game = GameModule();
        if (game != nullptr && game->IsNetworkClient() && !game->IsNetworkHost())
            health = 0.001f;
        else
            Wreck(m.source);
    }
    // 10. Shake.
    const vzQuat travel = carmath::Then(carmath::RotationY(-driftAngle), body->GetOrientation());
    const vzVec3 d = carmath::RotateInverse(m.direction, travel);
    float s = shake.x + d.x * m.amount * 0.1f;
    const float g = Sign(s);
    // Only the sideways part picks the side; the other two push further the way the shake already
    // leans. From rest, an amount of 50 along (0.6, 0, 0.8) gives 3 + 8 = 11, which is clamped to
    // 10.
    s += std::fabs(d.y) * g * m.amount * 0.2f + std::fabs(d.z) * g * m.amount * 0.2f;
    shake.x = std::clamp(s, -10.0f, 10.0f);
}

void vzCar::Wreck(vzObject* source, bool tellListeners) {
    // An exact 0 is the mark of a wreck that the contact, sound and grounding code compare with.
    // The rest of the tank is booked as used before it is emptied.
    health = 0.0f;
    fuelUsed += fuel;
    fuel = 0.0f;
    disabledTime = 0.0f;
    const vzVec3 position = body->GetPosition();
    if (ghost) {
        if (vzAudio* audio = Audio())
            audio->PlaySound3D(u"Plons.WAV", position, 250.0f, 1000.0f, EffectsVolume(), nullptr);
    } else {
        CreateExplosion(nullptr, position, {0.0f, 1.0f, 0.0f}, kExplosionPlain, 0, 0);
    }
    if (!tellListeners || scene == nullptr) return;
    // Looping over a copy keeps the iteration valid if a receiver changes the listeners while it
    // handles the message.
    const std::vector<int32_t> told = listeners;
    for (int32_t handle : told) {
        // Without a source that has an id, the car is named as its own killer.
        vzEntityKilled killed{source != nullptr && source->id != 0 ? source->id : id, id};
        SendEntityKilled(scene, handle, killed);
    }
}

// -- Body parts ---------------------------------------------------------------------------------

vzCarDamageObject::vzCarDamageObject() { VZ_ON(msg::vzContact, OnContact); }

vzCarDamageObject::~vzCarDamageObject() { box.reset(); }

void vzCarDamageObject::OnContact(vzContactData* contact) {
    if (contact == nullptr || owner == nullptr) return;
    // The contact is refused, so touching a door changes its swing and does not push the car.
    contact->accept = 0;
    const vzVec3 n = carmath::RotateInverse(contact->normal, owner->body->GetOrientation());
    if (isDoor && maxAngle != restAngle)
        swingSpeed -= Sign(n.z) * contact->depth;
    else
        swingSpeed += Sign(n.z) * contact->depth;
}

void vzCar::RebuildDamageParts(vzModelInstance* model) {
    // The node indices and rest rotations stored below belong to this model alone, so another
    // model needs a new set of parts.
    damageParts.clear();
    if (model == nullptr || model->mesh == nullptr) return;
    vzWorld* world = GameWorld();
    for (size_t i = 0; i < model->nodes.size(); ++i) {
        const vzMeshNode& node = model->nodes[i];
        const vzString upper = node.name.Upper();
        if (!upper.StartsWith(u"DAMAGE_")) continue;
        const bool door = upper.StartsWith(u"DAMAGE_DOOR");
        auto part = std::make_unique<vzCarDamageObject>();
        part->owner = this;
        part->partIndex = static_cast<int32_t>(i);
        part->baseRotation = node.rotation;
        part->hingeAxis = door ? vzVec3{0.0f, 1.0f, 0.0f} : vzVec3{1.0f, 0.0f, 0.0f};
        part->isDoor = door ? 1 : 0;
        part->partHealth = door ? 2.0f : 0.5f;
        // The side decides which way a part opens. A door at x = -8 gets the range -pi/2 to 0, one
        // at x = 8 gets 0 to pi/2; other panels open by which end of the car they sit on.
        const float s = (door ? Sign(node.position.x) : Sign(-node.position.z)) * kHalfPi;
        if (s <= 0.0f) {
            part->minAngle = s;
            part->maxAngle = 0.0f;
        } else {
            part->minAngle = 0.0f;
            part->maxAngle = s;
        }
        if (door) {
            vzVec3 half{1.0f, 1.0f, 1.0f};
            const size_t partIndex = static_cast<size_t>(node.partIndex);
            // A negative part index turns into a huge unsigned one and fails this test, leaving
            // the unit box.
            if (partIndex < model->mesh->parts.size()) half = model->mesh->parts[partIndex].box.halfExtents;
            part->box = std::make_unique<vzGeomBox>(half);
            part->box->SetCategoryBits(0x10);
            part->box->SetCollideBits(1);
            // The raw pointer stays good after the move into the list, since only the unique_ptr
            // moves and not the part.
            part->box->SetOwner(part.get());
            if (world != nullptr) part->box->AddToSpace(&world->physics);
        }
        damageParts.push_back(std::move(part));
    }
}

void vzCar::UpdateDamageParts(float dt, const vzVec3& acc) {
    for (auto& p : damageParts) {
        if (p->partHealth <= 0.0f) {
            // A part without health has left the car and falls freely from where it was last
            // placed.
            p->velocity.y -= kFallGravity * dt;
            p->worldPosition += p->velocity * dt;
            continue;
        }
        // Sideways acceleration swings the doors and lengthwise acceleration the panels, which are
        // also pulled back towards their rest angle.
        if (p->isDoor)
            p->swingSpeed = Lerp(p->swingSpeed, acc.x * -0.2f, dt * 0.5f);
        else
            p->swingSpeed = Lerp(p->swingSpeed, acc.z * 0.05f - 2.0f * Sign(p->swingAngle - p->restAngle), dt * 0.5f);
        p->swingAngle += p->swingSpeed * dt;
        if (p->swingAngle < p->minAngle) {
            p->swingAngle = p->minAngle;
            if (p->isDoor) {
                // The cost grows with the square of the speed: a slam at 5 takes 0.25 of a door's
                // 2, so the eighth one tears it off.
                p->partHealth -= p->swingSpeed * p->swingSpeed * 0.01f;
                p->swingSpeed = 0.0f;
            } else if (p->swingSpeed < 0.0f) {
                p->swingSpeed *= -0.6f;
            }
        } else if (p->swingAngle > p->maxAngle) {
            p->swingAngle = p->maxAngle;
            if (p->isDoor) {
                p->partHealth -= p->swingSpeed * p->swingSpeed * 0.01f;
                p->swingSpeed = 0.0f;
            } else if (p->swingSpeed > 0.0f) {
                p->swingSpeed *= -0.6f;
                // The loss is taken from the speed after the bounce: hitting at 5 leaves -3 and
                // costs 0.09 of a panel's 0.5.
                p->partHealth -= p->swingSpeed * p->swingSpeed * 0.01f;
            }
        }
        // A part that came off takes the body's velocity with it.
        if (p->partHealth <= 0.0f) {
            p->velocity = body->GetLinearVelocity();
            if (p->box) p->box->RemoveFromSpace();
        }
    }
}

void vzCar::PlaceDamageParts() {
    if (currentModel == nullptr || damageParts.empty()) return;
    vzMatrix m;
    GetBodyMatrix(m, true);
    const vzQuat bodyRotation = body->GetOrientation();
    for (auto& p : damageParts) {
        // An index that does not fit the model now shown is skipped instead of reaching past its
        // nodes.
        if (p->partIndex < 0 || static_cast<size_t>(p->partIndex) >= currentModel->nodes.size()) continue;
        vzMeshNode& node = currentModel->nodes[static_cast<size_t>(p->partIndex)];
        if (p->partHealth > 0.0f) {
            // The swing is applied before the rest rotation, so the hinge axis is meant in the
            // part's own frame.
            node.rotation =
                carmath::Normalised(carmath::Then(carmath::AxisAngle(p->hingeAxis, p->swingAngle), p->baseRotation));
            node.relative = true;
            p->worldPosition = node.position.Transform(m);
            p->worldRotation = carmath::Normalised(carmath::Then(node.rotation, bodyRotation));
            p->velocity = body->GetLinearVelocity();
            if (p->box) {
                vzVec3 centre;
                const size_t partIndex = static_cast<size_t>(node.partIndex);
                if (currentModel->mesh != nullptr && partIndex < currentModel->mesh->parts.size())
                    centre = currentModel->mesh->parts[partIndex].box.centre;
                // The node's position is the hinge, so the box is moved from there to the mesh
                // part's centre, turned along with the part.
                p->box->SetPosition(p->worldPosition + carmath::Rotate(centre, p->worldRotation));
                p->box->SetOrientation(p->worldRotation);
            }
        } else {
            // A loose part is given in world space, or it would go on following the car.
            node.relative = false;
            node.position = p->worldPosition;
            node.rotation = p->worldRotation;
        }
    }
}
