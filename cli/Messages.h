#pragma once

#include <iosfwd>
#include <string>

class QString;

// The command line's own: what it says, and the exit statuses it says it
// with. One line on standard error for each failure, named by the program.
namespace skewpave::cli {

inline constexpr const char* Program = "skewpave-cli";

// Exit statuses: done, a picture, entry or output that could not be used,
// a usage error.
inline constexpr int Done = 0;
inline constexpr int Unusable = 1;
inline constexpr int Misused = 2;

// A message as it may reach a terminal: the names and arguments it quotes
// keep their control characters and stray bytes escaped.
std::string Shown(const std::string& Message);
// Says Message and how to get help (for Command, where given); Misused.
int UsageError(std::ostream& Err, const std::string& Message, const std::string& Command = std::string());
// Says Message; Unusable.
int Failure(std::ostream& Err, const std::string& Message);
void Warning(std::ostream& Err, const std::string& Message);
// What --dpi says of a value it cannot take.
std::string DpiMessage(const std::string& Given);
// What --max-side or --repeat (Option) given as a length of Given says
// when there is no resolution to make it pixels.
std::string NoResolutionMessage(const std::string& Option, const std::string& Given);
// A Qt text in the terminal's encoding.
std::string Local(const QString& Text);

}  // namespace skewpave::cli
