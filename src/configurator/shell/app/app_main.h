#pragma once
#include "builds/variant.h"

namespace qv {
// The whole configurator program for one build; each build's main() calls it.
int run_configurator(Build build, int argc, char** argv);
}
