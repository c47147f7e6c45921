// The applicant's nineteen answers and the table of the form's fields: order, slot
// position and maximum length of each. Entry, the file and the review display all take
// their order, positions and lengths from FormFieldTable.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace appform {

// Each member holds the bytes as typed (code page 437), never more than its field's
// maximum length.
struct ApplicationRecord {
  std::string Name;
  std::string Handle;
  std::string Phone;
  std::string CityState;
  std::string Music;
  std::string Texts;
  std::string Graphix;
  std::string Coding;
  std::string Other;
  std::string HqMember;
  std::string CpuSpeed;
  std::string ModemBps;
  std::string Employment;
  std::string OwnBbs;
  std::string InternetMail;
  std::string WorkPerMonth;
  std::string WhyAccepted1;
  std::string WhyAccepted2;
  std::string WhyAccepted3;
  friend bool operator==(const ApplicationRecord&, const ApplicationRecord&) = default;
};

// One field: its member, the column and row of the first dot of its slot (1-based) and
// its maximum length, which is the number of dots in the slot.
struct FormField {
  std::string ApplicationRecord::*member;
  std::string_view name;
  int column;
  int row;
  size_t max_length;
};

inline constexpr std::array<FormField, 19> FormFieldTable{{
    {&ApplicationRecord::Name, "Name", 11, 8, 24},
    {&ApplicationRecord::Handle, "Handle", 11, 9, 24},
    {&ApplicationRecord::Phone, "Phone", 11, 10, 24},
    {&ApplicationRecord::CityState, "CityState", 11, 11, 24},
    {&ApplicationRecord::Music, "Music", 11, 15, 24},
    {&ApplicationRecord::Texts, "Texts", 11, 16, 24},
    {&ApplicationRecord::Graphix, "Graphix", 11, 17, 24},
    {&ApplicationRecord::Coding, "Coding", 11, 18, 24},
    {&ApplicationRecord::Other, "Other", 11, 19, 24},
    {&ApplicationRecord::HqMember, "HqMember", 17, 23, 5},
    {&ApplicationRecord::CpuSpeed, "CpuSpeed", 55, 8, 23},
    {&ApplicationRecord::ModemBps, "ModemBps", 55, 9, 23},
    {&ApplicationRecord::Employment, "Employment", 55, 13, 23},
    {&ApplicationRecord::OwnBbs, "OwnBbs", 55, 14, 23},
    {&ApplicationRecord::InternetMail, "InternetMail", 55, 15, 23},
    {&ApplicationRecord::WorkPerMonth, "WorkPerMonth", 41, 18, 37},
    {&ApplicationRecord::WhyAccepted1, "WhyAccepted1", 41, 21, 37},
    {&ApplicationRecord::WhyAccepted2, "WhyAccepted2", 41, 22, 37},
    {&ApplicationRecord::WhyAccepted3, "WhyAccepted3", 41, 23, 37},
}};

// The program's one record, the current run's (ProgramRun): empty at the start of the
// run, filled once.
ApplicationRecord& TheApplicationRecord();

// Stores text in field's member of record, keeping its first max_length bytes.
void StoreField(ApplicationRecord& record, const FormField& field, std::string_view text);

}  // namespace appform
