/*
 * Reads one value with a default and lists the sections; a pelko::error from any step ends in exit
 * code 1.
 */
#include <iostream>
#include <pelko.hpp>

int main() {
    try {
        const pelko::file ini("app.ini");
        std::cout << ini.get_or("Window", "Width", "640") << '\n';      // read a value
        for (std::string_view name : ini.sections()) std::cout << '[' << name << "]\n";
    } catch (const pelko::error& e) {                                   // path, cause, errno
        std::cerr << e.what() << '\n';
        return 1;
    }
}
