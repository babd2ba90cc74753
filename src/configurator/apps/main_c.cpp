#include "shell/app_main.h"

int main(int argc, char** argv)
{
    return qv::run_configurator(qv::Build::C, argc, argv);
}
