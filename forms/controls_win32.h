#pragma once
// Every control of the window layer, each a thin owner of one Win32 or common control. They
// are created by TForm::Add<T>(name, ...) or from a table (forms/formtable_win32.h). Include the
// family header instead where one family is all a file needs.
#include "forms/buttons_win32.h"
#include "forms/edits_win32.h"
#include "forms/image_win32.h"
#include "forms/label_win32.h"
#include "forms/lists_win32.h"
#include "forms/listview_win32.h"
#include "forms/pagecontrol_win32.h"
#include "forms/pickers_win32.h"
#include "forms/place_win32.h"
#include "forms/progressbar_win32.h"
#include "forms/splitter_win32.h"
#include "forms/statusbar_win32.h"
#include "forms/toolbar_win32.h"
#include "forms/treeview_win32.h"
