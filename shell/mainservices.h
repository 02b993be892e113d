// What the main window needs of the company list that the company-management screens own: the
// display name of the company in the data directory, with the reminder-refresh and reset-menu
// settings of its preferences.
#pragma once

namespace tb::shell {

// Sets CompanyDisplayName from the program directory's company list entry of the data directory
// ("SAMPLE COMPANY" when its name is empty, "ADD DIRECTORY TO COMPANY DATA" when the directory is
// not listed), and the settings slots ReminderRefresh and ResetMenuOn from the preferences.
void LoadCompanyDisplayName();

}  // namespace tb::shell
