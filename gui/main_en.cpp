/*
 * Runs the application in its English edition and returns its exit code.
 */
#include "gui/application.h"

int main(int argc, char** argv) {
    return tqv::RunApplication(argc, argv, tqv::Edition::English);
}
