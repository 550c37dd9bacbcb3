// The brain of every creature: it turns orders into tasks; idle, it fights or flees from the enemies
// it sees and walks back home; and it wins neutral creatures near it over to its side.
#pragma once

#include "ai/AI.h"

class Creature;

class SlaveCreatureAI : public AI
{
public:
    static constexpr float kHomeSlack2 = 100.0f;

    // What the engage rule decides against a creature.
    enum class Choice
    {
        Attack,
        Flee,
    };

    SlaveCreatureAI(World* world, GameThing* owner, float interval) : AI(world, owner, interval) {}

    AIKind GetKind() const override { return AIKind::SlaveCreature; }
    void Think() override;
    bool AcceptsOrder(const Order&) const override { return true; }
    void HandleEvent(const EventMsg& event) override;
    void ScanContacts() override;

    void ExecuteOrder(const Order& order);
    // Fight or flight of a creature against a creature, given the odds.
    static Choice ChooseAgainstCreature(const Creature& owner, float ranged, float melee);
    static float Nerve(const Creature& owner);

    uint8_t mVictory = 0;
    uint8_t mHomeUnset = 1;
    Vector3 mHome{0.0f, 0.0f, 0.0f};

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    bool Engage(GameThing& owner);
    void WinOver(GameThing& owner);
};
