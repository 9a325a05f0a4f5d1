#include <cstdio>

int main(int, char**)
{
    std::puts("talvuren: the application shell is not built yet; only the framework libraries and their tests exist.");
    return 0;
}
