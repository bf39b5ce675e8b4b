#include "kit/SoftClip.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace garvo
{
namespace
{
// The group outputs' clipper must sound as the main output's tanh: within 1e-6 everywhere,
// never beyond full scale, odd and rising, also for sums far past the knee.
TEST(SoftClip, TheVectorisedClipperIsTanhWithinAMillionth)
{
    std::vector<float> inputs;
    for (int i = -200000; i <= 200000; ++i)
        inputs.push_back(static_cast<float>(i) * 1.0e-4f);
    for (const auto far : {1.0e-30f, 1.0e-8f, 8.0f, 50.0f, 1.0e6f, std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity()})
    {
        inputs.push_back(far);
        inputs.push_back(-far);
    }
    auto clipped = inputs;
    fastSoftClip(clipped.data(), static_cast<int>(clipped.size()));

    double worst = 0.0;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        worst = std::max(worst, std::abs(static_cast<double>(clipped[i]) - std::tanh(static_cast<double>(inputs[i]))));
        EXPECT_LE(std::abs(clipped[i]), 1.0f) << inputs[i];
        EXPECT_EQ(fastTanh(-inputs[i]), -clipped[i]) << inputs[i];
        // Rising to within its accuracy: the rational form wobbles by a few float steps near
        // saturation, but never folds back as an unclamped polynomial would.
        if (i > 0 && inputs[i] > inputs[i - 1])
        {
            EXPECT_GE(clipped[i], clipped[i - 1] - 1.0e-6f) << inputs[i];
        }
    }
    EXPECT_LT(worst, 1.0e-6);
}

TEST(SoftClip, TheMainClipperIsTheLibrarysTanhToTheBit)
{
    std::vector<float> samples{-3.0f, -0.76f, -1.0e-3f, 0.0f, 0.25f, 0.9f, 12.0f};
    const auto inputs = samples;
    softClip(samples.data(), static_cast<int>(samples.size()));
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(samples[i], std::tanh(inputs[i])) << inputs[i];
}
} // namespace
} // namespace garvo
