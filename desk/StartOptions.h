#pragma once
// The workstation's start options: "--batch NAME" opens that batch,
// "--document ID" selects that document of it, "--page N" that page.

#include <string>

namespace desk {

struct StartOptions {
    std::string batch;
    std::string document;
    std::string page;  // as typed: the go-to-page rule judges it
};

// Takes the three options ("--batch NAME" or "--batch=NAME", and so on) out
// of the argument list and leaves the others in place. An option without
// its value is left in place too.
StartOptions TakeStartOptions(int& argc, char** argv);

}  // namespace desk
