#pragma once
// Remarks a page can carry in the viewer's thumbnail strip. Part of the
// library's public types; no member takes or returns it.

enum enmRemarkType { eNone = 0, eBlankPage = 1, eWillDelPage = 2 };
