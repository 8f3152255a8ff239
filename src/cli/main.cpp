#include <cstdio>

int main() {
    std::fputs("usage: quillon-cli [options] COMMAND [ARGS]\n", stderr);
    return 2;
}
