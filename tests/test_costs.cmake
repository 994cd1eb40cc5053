# Read by CTest after the tests are listed. The tests that take longest, with
# their seconds in a full run on this project's 8-core machine: with no figures
# of its own (a fresh build) CTest starts them first, so that none of them
# begins late and ends the run alone. Once a run has ended, CTest orders by the
# times it kept (Testing/Temporary/CTestCostData.txt). A name that is no longer
# a test is skipped.
set(tarnwick_test_costs
    "GatewayService.TheGatewayOutlivesTheProgramThatStartedIt=285"
    "ChannelsWithAGateway.ASavedChannelRunsItsTestSendFailsCleanlyAndTheLoginNamesTheCommand=162"
    "ChannelCommands.FeishuPluginIsReadyOnlyWhenOnAndItsInstallSwitchesTheBundledOneOn=121"
    "GatewayServiceUnconfigured.ReportsAGatewayThatExitedEarly=110"
    "OpenClawInstall.ThePinnedReleaseComesFromTheRegistryWithoutGitThenUpdatesAndGoes=81"
    "ChannelCommands.ChannelTestThroughTheRealCliSeesTheSavedChannelAndFailsTheSendCleanly=76"
    "ConfigCommands.EditsGiveTheDocumentOrTheErrorAndOpenClawAcceptsEveryResult=75"
    "ManagerUpdate.TheCardDownloadsInstallsAndRestartsIntoTheNewVersion=68"
    "Clawhub.StoreListsTheRegistryAndInstallsWhereTheListingLooks=66"
    "ChatPageOnPort18789.TalksToTheAgentOnceTheGatewayRuns=58"
    "ScheduledTasksOnPort18789.CreateRunAndRenameATaskFromThePage=58"
    "DashboardOnPort18789.StartsWatchesDiagnosesAndStopsTheRealGateway=54"
    "GatewayService.StartsWatchesRestartsAndStopsTheRealGateway=50")
foreach(entry IN LISTS tarnwick_test_costs)
  string(REGEX MATCH "^(.*)=([0-9]+)$" matched "${entry}")
  set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST ${CMAKE_MATCH_2})
endforeach()

# The store's listing (the command's and the window's) has a fixed 15-second
# time-out, and the skills tool is a Node.js program that needs most of that to
# start while the machine runs the rest of the suite beside it: these run
# alone, so that a full run cannot make a sound listing look like a timed-out one.
set_tests_properties(
    "Clawhub.StoreListsTheRegistryAndInstallsWhereTheListingLooks"
    "Clawhub.AListingThatHangsEndsAtTheTimeOutAndCallsShareOneChild"
    "SkillsWindow.ListSearchRemoveAndInstallFromTheStore"
    PROPERTIES RUN_SERIAL TRUE)
