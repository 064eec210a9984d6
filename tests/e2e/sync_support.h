// What the tests of kalvet-sync share: a book's notes and a folder's events as lines, the facts
// of a folder's files, and events as a phone's calendar writes them.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {

// The notes of a book, "MMDD C YEAR text", in the order of the days and of their slots.
inline std::vector<std::string> BookNotes(const std::string& book) {
  std::vector<std::string> notes;
  for (size_t at = 0; at + kSlotSize <= book.size() && at < kFileSize; at += kSlotSize) {
    const auto* slot = reinterpret_cast<const unsigned char*>(book.data() + at);
    if (slot[0] == 0) continue;
    static const int kMonthStarts[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
    const int day = static_cast<int>(at / kRecordSize);
    int month = 0;
    while (kMonthStarts[month + 1] <= day) ++month;
    char head[32];
    snprintf(head, sizeof head, "%02d%02d %c %d ", month + 1, day - kMonthStarts[month] + 1,
             'A' + slot[0] - 1, static_cast<int16_t>(slot[1] | slot[2] << 8));
    notes.push_back(head + std::string(book.data() + at + 4, std::min<size_t>(slot[3], 60)));
  }
  return notes;
}

// The value of a property in an event file whose lines are not folded.
inline std::string Property(const std::string& ics, const std::string& name) {
  const size_t at = ics.find("\n" + name);
  if (at == std::string::npos) return "";
  const size_t start = ics.find(':', at) + 1;
  return ics.substr(start, ics.find_first_of("\r\n", start) - start);
}

// The events of a folder, "MMDD YEAR summary", sorted.
inline std::vector<std::string> FolderEvents(const std::string& folder) {
  std::vector<std::string> events;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ics") continue;
    const std::string ics = ReadFileBytes(entry.path()).value_or("");
    const std::string start = Property(ics, "DTSTART");
    events.push_back(start.substr(4, 4) + " " + std::to_string(std::stoi(start.substr(0, 4))) +
                     " " + Property(ics, "SUMMARY"));
  }
  std::sort(events.begin(), events.end());
  return events;
}

// A book's notes as a folder shows them: without the category, sorted.
inline std::vector<std::string> AsEvents(std::vector<std::string> notes) {
  for (std::string& note : notes) note.erase(5, 2);
  std::sort(notes.begin(), notes.end());
  return notes;
}

// What the files of a folder are: bytes, and the file itself (inode and time of change), which a
// rewrite with the same bytes would change too.
inline std::map<std::string, std::string> FolderFacts(const std::string& folder) {
  std::map<std::string, std::string> facts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat status;
    stat(entry.path().c_str(), &status);
    facts[entry.path().filename()] =
        std::to_string(status.st_ino) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
        std::to_string(status.st_mtim.tv_nsec) + " " + ReadFileBytes(entry.path()).value_or("");
  }
  return facts;
}

// An event as a phone's calendar writes it: its own UID, no category.
inline std::string PhoneEvent(const std::string& uid, const std::string& start,
                              const std::string& rule, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Calendar 1.0//EN\r\nBEGIN:VEVENT\r\n"
         "UID:" +
         uid + "\r\nDTSTAMP:20260301T101500Z\r\nDTSTART;VALUE=DATE:" + start + "\r\n" + rule +
         "SUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}
inline const std::string kYearly = "RRULE:FREQ=YEARLY\r\n";

// Every file of a folder, the record of the sync and temporary files included, by name.
inline std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> bytes;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    bytes[entry.path().filename()] = ReadFileBytes(entry.path()).value_or("");
  }
  return bytes;
}

// A folder as a sync leaves it, but for the record of the sync: names and bytes, the stamp of
// each new file (the book's time of change, which a sync cut short changes) left out.
inline std::map<std::string, std::string> FolderContent(const std::string& folder) {
  std::map<std::string, std::string> content;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name == ".kalvet-sync") continue;
    std::string bytes = ReadFileBytes(entry.path()).value_or("");
    const size_t stamp = bytes.find("\r\nDTSTAMP:");
    if (stamp != std::string::npos) bytes.erase(stamp, bytes.find('\r', stamp + 2) - stamp);
    content[name] = bytes;
  }
  return content;
}

}  // namespace kalvet_test
