/*
 * Takes each type number below the count and puts the task made for it through save, load and save
 * again, so a new type is covered without a change here.
 */
#include <gtest/gtest.h>

#include "tests/ai/AIFixture.h"

using namespace aitest;

// Every task the factory makes writes a record it reads back to the same bytes, and refuses the
// record cut short anywhere.
TEST_F(AITest, EveryTaskRecordReadsBackWholeAndRefusesAShortOne)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    for (int type = 0; type < TaskTypeCount; ++type)
    {
        std::unique_ptr<Task> task = Task::Make(&brain, static_cast<TaskType>(type));
        if (!task)
            continue;
        SCOPED_TRACE(task->GetName());
        // The factory is given only a brain and a type, so the owner is filled in before saving.
        task->mOwnerId = unit->GetId();
        ai::RecordWriter out;
        task->Save(out);
        const std::string bytes = out.Bytes();
        ai::RecordReader in(bytes);
        std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetType(), type);
        EXPECT_EQ(in.Remaining(), 0u);
        ai::RecordWriter again;
        copy->Save(again);
        // Comparing bytes catches a lost or altered field without naming the fields of each type.
        EXPECT_EQ(again.Bytes(), bytes);
        for (size_t size = 0; size < bytes.size(); ++size)
        {
            ai::RecordReader cut(std::string_view(bytes).substr(0, size));
            EXPECT_EQ(Task::CreateFromBuffer(&brain, cut), nullptr) << size << " of " << bytes.size() << " bytes";
        }
    }
}
