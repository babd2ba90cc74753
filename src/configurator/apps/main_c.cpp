/*
 * Sets the desktop identity, then runs the configurator as build C.
 */
#include "desktop/desktop_identity.h"
#include "shell/app/app_main.h"

int main(int argc, char** argv)
{
    qv::desktop::set_identity("quantivera-hzl");
    return qv::run_configurator(qv::Build::C, argc, argv);
}
