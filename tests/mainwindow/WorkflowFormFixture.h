// The main window on the simulated instrument: the shipped settings, a drag table, the instrument
// on the clock a test chooses, and the setup of a test on the simulated range.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "LinkClock.h"
#include "MainFormFixture.h"
#include "SimulatedInstrument.h"
#include "TestLoopSupport.h"
#include "USBUnit.h"
#include "UsbDriverFactory.h"

class WorkflowFormFixture : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    CopySettings();
    CopyDataFile("G1.dct");
  }
  void TearDown() override {
    form.reset();
    DetachInstrument();
    MainFormTest::TearDown();
  }
  // The test loop works with the link.
  bool LinkBusy() const { return form->TestingPage()->Loop().LinkBusy(); }
  void UseSimulator(LinkClock& clock) {
    SetLinkClock(&clock);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
  }
  // The setup of a test on the simulated range, as the setup pages would leave it.
  void SetUpTest(const TMeasurementFlags& flags) {
    C<QLineEdit>("EditTestName")->setText("Range test");
    C<QLineEdit>("EditMuzlToScr1")->setText("15.00");
    C<QLineEdit>("EditScr1ToScr3")->setText("4.00");
    C<QLineEdit>("EditMuzlToTrgt")->setText("300.00");
    C<QLineEdit>("EditTrgtSize")->setText("48.00");
    C<QLineEdit>("EditTemperature")->setText("59.00");
    MeasurementFlags = flags;
    form->RefreshSetup();
  }
  void Click(const char* name) { QTest::mouseClick(C<QAbstractButton>(name), Qt::LeftButton); }

  SimulatedInstrument* sim = nullptr;
};
