// make_movies <movie folder>: writes the demo movies Logo.avi, Intro.avi and woncampaign.avi.
#include <cstdio>
#include <string>

#include "tools/writers/DemoMovies.h"

// Returns 2 for a wrong argument count, 1 at the first movie that fails to write and 0 when all of
// them are done; the movies after a failure are not attempted.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_movies <movie folder>\n");
        return 2;
    }
    // The slash is added whatever the argument ends in, so "out" gives "out/Logo.avi".
    const std::string folder = std::string(argv[1]) + "/";
    const struct
    {
        const char* name;
        tools::DemoMovie movie;
    } movies[] = {
        {"Logo.avi", tools::DemoMovie::Logo},
        {"Intro.avi", tools::DemoMovie::Intro},
        {"woncampaign.avi", tools::DemoMovie::WonCampaign},
    };
    for (const auto& movie : movies)
    {
        if (!tools::MakeDemoMovie(movie.movie).Write(folder + movie.name))
        {
            std::fprintf(stderr, "make_movies: cannot write %s%s\n", folder.c_str(), movie.name);
            return 1;
        }
    }
    return 0;
}
