/*
 * Hands the arguments to CVxPanelApp::run() and returns its result as exit status.
 */
#include "shell/vxpanel_app.h"

int main(int argc, char** argv) {
    return CVxPanelApp::run(argc, argv);
}
