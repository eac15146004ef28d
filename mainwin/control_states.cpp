/*
 * Lays out the guard controls (mode label, Time Out button, Device Function and buffer frames,
 * purge button) and switches the window between its REMOTE and EDIT looks. Mode_Set builds each
 * look from separate steps run through Each_Step, so a ControlError from one control skips only
 * that step and the rest still run. Mode 0 enables the communication and device buttons and shows
 * the host tab. Any other mode disables them, closes the buffer editor through hooks_.PC_Card(0),
 * and moves off the tabs it is about to disable. The last step records the look in Edit_Mode, 0 or
 * 1.
 */
#include <functional>
#include <initializer_list>

#include "mainwin/remote.h"
#include "params/display.h"
#include "params/fields.h"

namespace mainwin {

namespace {

// Colours as the window system takes them (blue-green-red).
constexpr std::uint32_t kCyan = 0xFFFF00;

void Set_All(std::initializer_list<platform::Control*> controls, bool on) {
  for (platform::Control* c : controls) c->SetEnabled(on);
}

// A step that fails leaves the rest of the look to be set.
void Each_Step(std::initializer_list<std::function<void()>> steps) {
  // Only platform::ControlError is swallowed. Any other exception stops the remaining steps.
  for (const std::function<void()>& step : steps) {
    try {
      step();
    } catch (const platform::ControlError&) {
    }
  }
}

}  // namespace

void Remote::Place_Guard_Controls() {
  // Right of the link break, on the row below the tabs.
  MODE.Move(2760, Frame1.Top() + 300, 780, 255);

  Command7.SetCaption("Time Out");
  Command7.SetContainer(SSTab1, kTabHost);
  Command7.Move(7440, 1680, 2175, 495);

  struct Placed {
    platform::CommandButton& button;
    const char* caption;
  };
  const int bw = 1215, bh = 375;
  Frame5.SetCaption("Device Function");
  Frame5.SetContainer(SSTab1, kTabBasic);
  Frame5.Move(9240, 480, 2775, 1635);
  const Placed functions[] = {{erase, "ERASE"}, {blank, "BLANK"}, {program, "PROGRAM"},
                              {read, "READ"},   {epr, "E.P.R"},   {copy, "COPY"}};
  for (int i = 0; i < 6; ++i) {
    functions[i].button.SetCaption(functions[i].caption);
    functions[i].button.SetContainer(Frame5);
    // Two columns 1320 apart and rows 450 apart; READ, at index 3, lands at (1440, 720).
    functions[i].button.Move(120 + 1320 * (i % 2), 270 + 450 * (i / 2), bw, bh);
  }

  Frame8.SetContainer(SSTab1, kTabBasic);
  Frame8.Move(9240, 2280, 2775, 2115);
  const Placed buffer[] = {{FUNC_1, "Store Block"},
                           {FUNC_2, "Clear Buffer"},
                           {FUNC_3, "    Search Modified Bit "},
                           {EDIT_ON, "EDIT"}};
  for (int i = 0; i < 4; ++i) {
    buffer[i].button.SetCaption(buffer[i].caption);
    buffer[i].button.SetContainer(Frame8);
    // One column of full-width buttons; EDIT_ON, at index 3, sits at y = 270 + 1350 = 1620.
    buffer[i].button.Move(120, 270 + 450 * i, 2535, bh);
  }

  file_purge.SetCaption("Purge File (FUNC F3)");
  // With the device file load and save pair of the file operations.
  file_purge.SetContainer(Frame23);
  file_purge.Move(120, 855, 1935, 495);
}

void Remote::Mode_Set(int mode) {
  if (mode == 0) {
    Each_Step({
        [this] {
          MODE.SetCaption("REMOTE");
          MODE.SetBackColor(kCyan);
        },
        [this] {
          Command8.SetEnabled(true);
          Set_All({&Command1, &HD_To_Save, &ALL_SEND, &CANCEL}, false);
        },
        [this] {
          // The Ethernet option decides which frame is usable: Frame16 for Ethernet, Frame24
          // otherwise.
          const bool ethernet = CommIF2.Value();
          Set_All({&CommIF, &CommIF2}, true);
          Frame16.SetEnabled(ethernet);
          Frame24.SetEnabled(!ethernet);
        },
        [this] {
          Label61.SetEnabled(true);
          Label62.SetBackColor(params::colour::kRed);
        },
        [this] {
          Set_All({&Comm_Test, &Command7}, true);
          Set_All({&FUNC91, &FUNC95, &cmdTime, &cmdLogSetting, &cmdProbeSelect, &cmdDIOFilter},
                  false);
        },
        [this] {
          Set_All({&file_load, &file_save, &file_purge, &PC_file, &All_Delete, &erase, &blank,
                   &program, &read, &epr, &copy, &FUNC_1, &FUNC_2, &FUNC_3, &FUNC_93, &EDIT_ON},
                  true);
        },
        [this] {
          // Every tab from 1 on is enabled and the host tab is shown.
          for (int t = 1; t < kTabCount; ++t) SSTab1.SetTabEnabled(t, true);
          SSTab1.SetTab(kTabHost);
        },
        [this] {
          // A three-level device's script button is set by the parameter display.
          if (images_.Dev_Gen == 0)
            exec_si(1).SetEnabled(false);
          else if (images_.Dev_Gen == 1)
            exec_si(1).SetEnabled(Dev_Kind_Letter() == 'D');
        },
        [this] { state_.Edit_Mode = 0; },
    });
    return;
  }
  Each_Step({
      [this] {
        MODE.SetCaption("EDIT");
        MODE.SetBackColor(params::colour::kRed);
      },
      [this] {
        Set_All({&Command8, &Command1, &ALL_SEND}, false);
        Set_All({&HD_To_Save, &CANCEL}, true);
      },
      [this] {
        Label58.SetCaption("");
        Label59.SetCaption("");
      },
      [this] {
        Set_All({&CommIF, &CommIF2}, false);
      },
      [this] {
        Label61.SetEnabled(false);
        Label62.SetBackColor(params::colour::kButtonFace);
      },
      [this] {
        Set_All({&Comm_Test, &FUNC91, &FUNC95, &Command7, &cmdTime, &cmdLogSetting, &cmdProbeSelect,
                 &cmdDIOFilter, &Frame16},
                false);
      },
      [this] {
        Set_All({&file_load, &file_save, &file_purge, &PC_file, &All_Delete, &erase, &blank,
                 &program, &read, &epr, &copy, &FUNC_1, &FUNC_2, &FUNC_3, &FUNC_93, &EDIT_ON},
                false);
      },
      [this] { hooks_.PC_Card(0); },
      [this] {
        // The device-only tabs are about to go.
        if (SSTab1.Tab() == kTabFileTransfer) SSTab1.SetTab(kTabBasic);
        // Moves off the card tab as well before the next step disables it.
        if (SSTab1.Tab() == params::kTabCard) SSTab1.SetTab(kTabBasic);
      },
      [this] {
        // Tabs 1–3 stay usable, while the card and file-transfer tabs are disabled.
        for (int t = 1; t <= 3; ++t) SSTab1.SetTabEnabled(t, true);
        SSTab1.SetTabEnabled(params::kTabCard, false);
        SSTab1.SetTabEnabled(kTabFileTransfer, false);
      },
      [this] { exec_si(1).SetEnabled(false); },
      [this] { state_.Edit_Mode = 1; },
  });
}

}  // namespace mainwin
