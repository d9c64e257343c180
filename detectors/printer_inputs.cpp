/*
 * Names each printer property the detectors read: its guid, display name, group guid and group
 * name, grouped as the printer groups them. The BindBoolInput, FindBoolInput and BindUInt32Input
 * helpers pass these under the printer component guid. The full binding passes all four fields,
 * while the identity-only binding passes just the two guids, so an empty name suits only inputs
 * that are found and never fully bound.
 */
#include "detectors/printer_inputs.h"

// The group texts come from state_vocabulary.cpp, which is initialised ahead of these.

const PrinterInput kInputPrintheadOpen{"33A0B25B-1660-4F29-9AF3-40B70CE291B2",
                                       "Printhead Open Error", kGroupErrorGuid, kGroupErrorName};
// PrintJobErrorDetector only finds this input by identity, so its name is not passed on there.
const PrinterInput kInputPrintJobError{"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "Print Job Error",
                                       kGroupErrorGuid, kGroupErrorName};
const PrinterInput kInputSubstrateOut{"23875C75-355B-4721-8A20-B07082314A67", "Substrate Out Error",
                                      kGroupErrorGuid, kGroupErrorName};
// Fully bound by the leading-edge init detector and found by identity only in the jam detector.
const PrinterInput kInputLeadingEdgeError{"D5515D06-35F3-4D47-A2D0-9906876671D3",
                                          "Error Finding Leading Edge", kGroupErrorGuid,
                                          kGroupErrorName};
const PrinterInput kInputSubstrateStall{"781C3720-7250-405B-BFB0-8D2BF64F86F9",
                                        "Substrate Stall Error", kGroupErrorGuid, kGroupErrorName};
// Its name is empty, so it suits only an identity-only binding.
const PrinterInput kInputMismatchBlocker{"64D690D0-57CD-4F4A-90FC-E3F32C0AEF41", "",
                                         kGroupErrorGuid, kGroupErrorName};

const PrinterInput kInputJamQualifier{"7D632802-A1AE-4885-9B77-9482255740FA", "",
                                      kGroupPrintOperationsGuid, kGroupPrintOperationsName};
// Bound fully, starting false; PrintJobErrorDetector writes true to it on each evaluation that
// finds the error.
const PrinterInput kInputCancelPrinting{"384575EE-548C-4BD7-9F3C-32100870E609", "Cancel Printing",
                                        kGroupPrintOperationsGuid, kGroupPrintOperationsName};
// Bound fully, starting false, so until the printer reports otherwise it does not hold the print
// job error back.
const PrinterInput kInputEndOfSide1{"7956C493-9B90-46E6-ABC8-DFFA2EA2C03C", "PrintJobEndOfSide1",
                                    kGroupPrintOperationsGuid, kGroupPrintOperationsName};

const PrinterInput kInputWiperOpen{"D175057E-4CE6-450D-B5F3-5A8BB2952985", "WiperOpen",
                                   kGroupGeneralGuid, kGroupGeneralName};

const PrinterInput kInputSubstrateWiperFlag{"1AB35077-D002-403D-899B-C59CFF7D111E", "",
                                            kGroupSubstrateGuid, kGroupSubstrateName};
const PrinterInput kInputSubstrateRemaining{"47A1EBED-A810-428D-826C-0462C3E16C79",
                                            "Substrate Remaining", kGroupSubstrateGuid,
                                            kGroupSubstrateName};
const PrinterInput kInputSubstrateLabelRibbon{"BD6B3CFC-32D3-4420-8F06-BBE114DB13A5",
                                              "Substrate Label Ribbon", kGroupSubstrateGuid,
                                              kGroupSubstrateName};
const PrinterInput kInputMediaMismatch{"FE3AF96A-ADC3-4832-AA5C-C4510AFCBD87", "MediaMismatch",
                                       kGroupSubstrateGuid, kGroupSubstrateName};
const PrinterInput kInputSubstrateLabelColor{"64D5F9B9-B239-458D-B8B7-20E2979E3E18",
                                             "Substrate Label Color", kGroupSubstrateGuid,
                                             kGroupSubstrateName};

// The only input here bound as an unsigned integer; the ribbon-zero detector binds it fully with 0
// as the starting value.
const PrinterInput kInputRibbonRemaining{"4769F73D-2362-4351-A163-BFA12DB61FAA",
                                         "Ribbon Remaining (mils)", kGroupRibbonGuid,
                                         kGroupRibbonName};
const PrinterInput kInputRibbonColor{"44AB42C3-3804-4D41-805A-F7D59E3C9982", "Ribbon Color",
                                     kGroupRibbonGuid, kGroupRibbonName};
