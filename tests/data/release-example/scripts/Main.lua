local Main = {}

function Main.Main()
    print("the game starts")
end

return Main
