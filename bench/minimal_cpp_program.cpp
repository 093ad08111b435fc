// The yardstick of velkctl_bench's start-up figure: a C++ program that
// writes one line through iostreams and exits.
#include <iostream>

int main() {
    std::cout << "minimal\n";
    return 0;
}
