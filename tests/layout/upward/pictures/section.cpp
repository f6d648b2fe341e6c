// Includes that point down.
#include "interpretation/body_dip.hpp"
#include "solver/lu.hpp"
