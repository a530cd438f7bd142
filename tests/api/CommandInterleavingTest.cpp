// Commands from several threads on one camera: each announcement or selecting write stays with
// its own read.
#include <atomic>
#include <thread>

#include "ApiSupport.h"

TEST_F(ApiTest, GettersOnSeveralThreadsReadTheirOwnAnswers) {
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_SetConfidenceBit(handle, 0, 5), 0);
    ASSERT_EQ(Mx2_SetConfidenceWhich(handle, 0, 9), 0);
    const uint16_t addresses[] = {0x40};
    const uint16_t values[] = {0x4444};
    ASSERT_EQ(Mx2_SetRegVal(handle, 0, addresses, values, 1), 0);

    // Each getter's answer differs from every other getter's; a read that follows another
    // thread's announcement answers the wrong question.
    std::atomic<int> wrong{0}, failed{0};
    auto run = [&](int which) {
        for (int i = 0; i < 150; ++i) {
            int rc = 0;
            bool right = true;
            switch (which) {
                case 0: {
                    uint8_t v = 0;
                    rc = Mx2_GetConfidenceBit(handle, 0, &v);
                    right = v == 5;
                    break;
                }
                case 1: {
                    uint8_t v = 0;
                    rc = Mx2_GetConfidenceWhich(handle, 0, &v);
                    right = v == 9;
                    break;
                }
                case 2: {
                    uint16_t v = 0;
                    rc = Mx2_GetThreshold(handle, 0, &v);
                    right = v == 200;  // the camera's factory threshold x 10
                    break;
                }
                default: {
                    uint16_t v = 0;
                    rc = Mx2_GetRegVal(handle, 0, addresses, &v, 1);
                    right = v == 0x4444;
                    break;
                }
            }
            if (rc != 0) ++failed;
            if (rc == 0 && !right) ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(run, t % 4);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
