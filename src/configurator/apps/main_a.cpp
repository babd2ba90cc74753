/*
 * Sets the desktop identity, then runs the configurator as build A.
 */
#include "desktop/desktop_identity.h"
#include "shell/app/app_main.h"

int main(int argc, char** argv)
{
    qv::desktop::set_identity("quantivera-krv");
    return qv::run_configurator(qv::Build::A, argc, argv);
}
