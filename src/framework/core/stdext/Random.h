#pragma once

#include <random>

namespace stdext {

// The calling thread's own generator, seeded from std::random_device on its
// first use in that thread; threads never share one, so nothing here locks.
std::mt19937& randomGenerator();

// Uniform in [min, max); the bounds are swapped when given in reverse order.
float randomFloat(float min, float max);
// Uniform in [min, max], both ends included; the bounds are swapped when given
// in reverse order.
int randomInt(int min, int max);

}
