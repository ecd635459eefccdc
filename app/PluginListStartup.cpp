/*
 * Rebuilds the known plug-in list from the settings at start-up and turns what crashed scans left
 * in the dead man's file into blacklisted and quarantined entries. Whether "pluginList" may be
 * written at all is decided first and guards both later writes of it. The quarantine array gathers
 * old and new entries through the steps and is stored as one text beside two flags, pending and
 * backups ready. Backup files are written before the settings values that speak of them, and a
 * single save follows all steps.
 */
#include "app/PluginListStartup.h"
#include "files/BoundedXml.h"
#include "files/RegularFiles.h"
#include "files/SettingsSave.h"
#include "plugins/PluginRoles.h"

namespace
{
    using BelvarionPluginScan::ehAudioUnitDeSistema;

    /** Drops empty lines and lines equal to an earlier one ignoring case. */
    void dropEmptyAndDuplicates (juce::StringArray& lines)
    {
        BelvarionPluginScan::removerVaziasERepetidas (lines, true);
    }

    juce::StringArray linesOf (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addLines (text);
        return lines;
    }

    /** Writes the text of a stored plug-in list that does not read as one to "pluginList-ilegivel-<hash>.xml" beside
        the settings (the same text twice lands in the same file); true when the file holds it. */
    bool keepUnreadablePluginList (const juce::String& text, const juce::File& folder)
    {
        const auto aside = folder.getChildFile ("pluginList-ilegivel-" + juce::String::toHexString (text.hashCode64())
                                                + ".xml");
        const auto bytes = text.toUTF8();
        // The size counts the closing zero byte, which does not belong in the file: "abc" reports
        // 4, and 3 bytes are compared and written.
        const auto size = bytes.sizeInBytes() - 1;
        juce::MemoryBlock existing;
        bool kept = belvarion::files::readRegularFile (aside, (juce::int64) size, existing)
                    && existing.matches (bytes.getAddress(), size);

        // A missing, unreadable or different file is replaced; when that fails too, the false
        // result stops the caller from storing the list.
        if (! kept)
            kept = aside.replaceWithData (bytes.getAddress(), size);

        juce::Logger::writeToLog ("PLUGIN_SCAN startup_plugin_list_unreadable kept="
                                  + (kept ? aside.getFileName() : juce::String ("nenhum")));
        return kept;
    }
}

void belvarionRestorePluginList (juce::KnownPluginList& list, juce::PropertiesFile& settings,
                                 juce::StringArray& quarantine, const juce::File& settingsFile,
                                 const std::function<bool()>& saveSettings)
{
    const auto folder = settingsFile.getParentDirectory();

    // 3–4. A stored list that cannot be read is kept beside the settings byte for byte before anything can store
    // the list again; if that fails, this start-up leaves "pluginList" as it is.
    bool mayStoreList = true;

    // XML with another root tag counts as unreadable, while a missing or blank value has nothing
    // to keep and leaves storing allowed.
    if (auto xml = belvarion::bounded::xmlValueOf (settings, "pluginList"); xml != nullptr && xml->hasTagName ("KNOWNPLUGINS"))
        list.recreateFromXml (*xml);
    else if (settings.getValue ("pluginList").trim().isNotEmpty())
        mayStoreList = keepUnreadablePluginList (settings.getValue ("pluginList"), folder);

    const int roleMigrations = BelvarionPluginScan::normalizarPapeisDaListaConhecida (list);

    // 5–7.
    const auto deadManFile = folder.getChildFile ("PluginsComProblema.txt");
    int policyBlacklist = 0;

    for (auto& entry : list.getBlacklistedFiles())
    {
        if (ehAudioUnitDeSistema (entry))
        {
            list.removeFromBlacklist (entry);
            ++policyBlacklist;
        }
    }

    // A negative result counts as a failed rewrite, anything else as a number of entries: -1 gives
    // deadManRewriteOk false and policyDeadMans 0.
    const int r = BelvarionPluginScan::removerAudioUnitsDeSistemaDoDeadMansPedal (deadManFile);
    const bool deadManRewriteOk = r >= 0;
    const int policyDeadMans = juce::jmax (0, r);

    // 8–9.
    if ((policyBlacklist > 0 || roleMigrations > 0) && mayStoreList)
        if (auto xml = list.createXml())
            settings.setValue ("pluginList", xml.get());

    // Added to whatever the caller passed in; repeats are dropped later by dropEmptyAndDuplicates.
    quarantine.addArray (linesOf (settings.getValue ("pluginBlacklistMigrationQuarantine")));

    // 10. The dead man's entries: a bounded head of the file, so that a damaged, huge list can neither hold the
    // start-up nor grow the blacklist without end.
    const auto problemList = BelvarionPluginScan::lerListaDeProblemas (deadManFile);
    const bool readOk = problemList.readOk;
    juce::StringArray deadMans;

    // Filtered again, because a failed rewrite can leave system Audio Units in the file, and they
    // must not reach the blacklist below.
    for (auto& line : problemList.lines)
        if (! ehAudioUnitDeSistema (line))
            deadMans.add (line);

    dropEmptyAndDuplicates (deadMans);

    if (! problemList.complete)
        juce::Logger::writeToLog ("PLUGIN_SCAN startup_dead_man_truncated kept=" + juce::String (deadMans.size())
                                  + " max_bytes=" + juce::String (BelvarionPluginScan::maxBytesDaListaDeProblemas)
                                  + " max_entries=" + juce::String (BelvarionPluginScan::maxEntradasDaListaDeProblemas));

    // 11–12.
    for (auto& entry : deadMans)
    {
        list.addToBlacklist (entry);
        quarantine.add (entry);
    }

    // Skipped only when the file was rewritten, read and left no entries. A failed read without
    // entries still sets pending, with backups marked not ready.
    if (! (deadManRewriteOk && deadMans.isEmpty() && readOk))
    {
        bool backupsOk = readOk;

        // The write stands left of the && so that it runs even when backupsOk is already false.
        if (! deadMans.isEmpty())
            backupsOk = BelvarionPluginScan::escreverListaUtf16 (folder.getChildFile ("PluginsComProblema-crash-backup.txt"), deadMans)
                        && backupsOk;

        dropEmptyAndDuplicates (quarantine);
        settings.setValue ("pluginBlacklistMigrationQuarantine", quarantine.joinIntoString ("\n"));
        settings.setValue ("pluginBlacklistMigrationPending", true);
        settings.setValue ("pluginBlacklistMigrationBackupsReady", deadManRewriteOk && backupsOk);

        if (mayStoreList)
            if (auto xml = list.createXml())
                settings.setValue ("pluginList", xml.get());

        juce::Logger::writeToLog ("PLUGIN_SCAN startup_dead_man_quarantined count=" + juce::String (deadMans.size())
                                  + " read_ok=" + juce::String (readOk ? 1 : 0));
    }

    // 13–14. The old blacklist semantics, once.
    int legacyBlacklist = 0, legacyDeadMans = 0;
    bool migrationComplete = deadManRewriteOk;

    if (settings.getIntValue ("pluginBlacklistSemanticsVersion", 0) < 3)
    {
        // The dead man's entries were blacklisted above, so they count here too: two old entries
        // and one new one give legacyBlacklist 3 and legacyDeadMans 1.
        const auto blacklisted = list.getBlacklistedFiles();
        legacyBlacklist = blacklisted.size();
        quarantine.addArray (blacklisted);
        legacyDeadMans = deadMans.size();
        quarantine.addArray (deadMans);

        dropEmptyAndDuplicates (quarantine);

        // Runs backwards, since a removal shifts only the entries after it, and those have been
        // checked already.
        for (int i = quarantine.size(); --i >= 0;)
            if (ehAudioUnitDeSistema (quarantine[i]))
                quarantine.remove (i);

        bool backupsOk = readOk && deadManRewriteOk;

        if (! quarantine.isEmpty())
        {
            backupsOk = BelvarionPluginScan::escreverListaUtf16 (folder.getChildFile ("PluginsDesativados-v1-backup.txt"), quarantine)
                        && backupsOk;

            if (! deadMans.isEmpty())
                backupsOk = BelvarionPluginScan::escreverListaUtf16 (folder.getChildFile ("PluginsComProblema-v1-backup.txt"), deadMans)
                            && backupsOk;

            // One quarantined entry is enough to keep version 3 from being stored, so this block
            // runs again at the next start, until the quarantine is empty and the dead man's file
            // could be rewritten.
            migrationComplete = false;
        }

        // Overwrites the three values the dead man's step may have set, so the outcome of this
        // block is the one saved.
        settings.setValue ("pluginBlacklistMigrationQuarantine", quarantine.joinIntoString ("\n"));
        settings.setValue ("pluginBlacklistMigrationPending", ! migrationComplete);
        settings.setValue ("pluginBlacklistMigrationBackupsReady", backupsOk);

        if (migrationComplete)
            settings.setValue ("pluginBlacklistSemanticsVersion", 3);
        else if (! backupsOk)
            juce::Logger::writeToLog ("PLUGIN_SCAN legacy_migration_blocked reason=backup_or_dead_man_write_failed");
    }

    // 15–16.
    dropEmptyAndDuplicates (quarantine);

    // One save covers all the steps above. Its result is not used: after a failure the list in
    // memory still serves this run.
    if (saveSettings)
        saveSettings();
    else
        belvarion::settingssave::saveIfNeeded (settings);

    // A failed rewrite alone, with r below 0, does not bring this line.
    if (legacyBlacklist > 0 || legacyDeadMans > 0 || policyBlacklist > 0 || r > 0 || roleMigrations > 0)
        juce::Logger::writeToLog ("PLUGIN_SCAN legacy_blacklist_pending retry=" + juce::String (legacyBlacklist)
                                  + " legacy_dead_mans=" + juce::String (legacyDeadMans)
                                  + " policy_blacklist=" + juce::String (policyBlacklist)
                                  + " policy_dead_mans=" + juce::String (policyDeadMans)
                                  + " role_migrations=" + juce::String (roleMigrations));
}
