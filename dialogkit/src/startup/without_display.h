// While a GUI application is being made: a program that finds no window
// system to show its windows on says so in one line and ends with status 1,
// as a command-line program would, where Qt itself would abort (a core file
// and status 134 for what is a matter of where the program was started).
#pragma once

namespace dialogkit {

class EndWithoutDisplay {
public:
    // `program` is argv[0]: the message begins with its last part.
    explicit EndWithoutDisplay(const char *program);
    ~EndWithoutDisplay();
    EndWithoutDisplay(const EndWithoutDisplay &) = delete;
    EndWithoutDisplay &operator=(const EndWithoutDisplay &) = delete;
};

}  // namespace dialogkit
