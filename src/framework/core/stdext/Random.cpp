/*
 * Draws uniform random numbers from one Mersenne Twister per thread. Both range functions order
 * their bounds, as the standard distributions require, then draw from randomGenerator, so float
 * and int draws advance the same sequence.
 */
#include "framework/core/stdext/Random.h"

#include <array>
#include <utility>

namespace stdext {

std::mt19937& randomGenerator()
{
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        // Several words, because a single 32-bit seed allows only 2^32 starting states.
        std::array<std::random_device::result_type, 8> words;
        for (auto& word : words)
            word = device();
        std::seed_seq seed(words.begin(), words.end());
        return std::mt19937(seed);
    }();
    return generator;
}

float randomFloat(float min, float max)
{
    if (min > max)
        std::swap(min, max);
    if (min == max) // the distribution requires min < max
        return min;
    std::uniform_real_distribution<float> distribution(min, max);
    return distribution(randomGenerator());
}

int randomInt(int min, int max)
{
    if (max < min)
        std::swap(min, max);
    std::uniform_int_distribution<int> distribution(min, max);
    return distribution(randomGenerator());
}

}
