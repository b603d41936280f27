// The system libraries that the programs load on first use: each answers its first call through
// the delay-load import, with the names the library itself exports (on 32-bit Windows the import
// library's names carry their argument size, which the library's own exports do not).
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <iphlpapi.h>
#include <mmsystem.h>
#include <icmpapi.h>
#include <oleauto.h>
#include <winsock2.h>

namespace {

bool Loaded(const char* library) { return GetModuleHandleA(library) != nullptr; }

TEST(DelayLoad, EachLibraryLoadsAtItsFirstCallAndAnswersIt) {
    // Nothing else in this program loads the sound library before this call (the 32-bit build
    // imports these libraries at start).
    if (sizeof(void*) == 8) {
        EXPECT_FALSE(Loaded("winmm.dll"));
    }
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0)); // stops nothing
    EXPECT_TRUE(Loaded("winmm.dll"));

    const HANDLE icmp = IcmpCreateFile();
    EXPECT_NE(icmp, INVALID_HANDLE_VALUE);
    if (icmp != INVALID_HANDLE_VALUE)
        IcmpCloseHandle(icmp);

    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(htons(0x1234), 0x3412);
    WSACleanup();

    BSTR text = SysAllocString(L"abc");
    EXPECT_EQ(SysStringLen(text), 3u);
    SysFreeString(text);

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&controls));
    const HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    EXPECT_EQ(CommDlgExtendedError(), 0u); // no common dialog failed yet
    EXPECT_NE(images, nullptr);
    ImageList_Destroy(images);

    const HDC screen = GetDC(nullptr);
    const HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    const HBITMAP source = CreateCompatibleBitmap(screen, 4, 4), target = CreateCompatibleBitmap(screen, 4, 4);
    const HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, target);
    EXPECT_TRUE(TransparentBlt(to, 0, 0, 4, 4, from, 0, 0, 4, 4, RGB(255, 0, 255)));
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteObject(source);
    DeleteObject(target);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
}

} // namespace
