#include "app/run.h"

// run's return value becomes the process exit status.
int main(int argc, char** argv) {
    return velora::run(argc, argv);
}
